/*
 * Takes a list of camera RAW paths through an import: check the converter, plan an output per
 * file, convert the first at half size for a preview, let the user choose a balance, then convert
 * the whole list at full size. Run drives these steps in order, and settings_ is the state they
 * share: MakeSettings fills it, the dialog gets pointers into it, Run copies the chosen balance
 * into it and ConvertAll reads it. The preview and the full conversion of the first file use the
 * same output path, so the second replaces the first.
 */
#include "ui/raw/RawImportJob.h"

#include <unistd.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <set>

#include "shell/AppPaths.h"
#include "ui/raw/RawAdjust.h"
#include "ui/raw/RawConvertProgress.h"
#include "ui/raw/RawProgressDialog.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace fs = std::filesystem;

RawImportJob::RawImportJob(const wxString& program)
    : program_(program), converter_(std::make_unique<RawConverter>(program)) {}

wxString RawImportJob::DefaultConverterPath() { return "/usr/bin/dcraw"; }

wxString RawImportJob::DefaultOutputFolder() {
  return wxString::FromUTF8((AppPaths::TempDir() / "raw").string());
}

wxString RawImportJob::ConverterProblem(const wxString& program) {
  const fs::path p = rawPath(program);
  // A bare name is refused, so PATH is not searched. The directory test is needed because X_OK
  // also succeeds on a directory that can be entered.
  if (p.is_absolute() && ::access(p.c_str(), X_OK) == 0 && !fs::is_directory(p)) return {};
  return wxString::Format(
      _("The camera RAW converter %s cannot be run. Install the package \"dcraw\" and load "
        "the files again."),
      program);
}

std::vector<RawFileSetting*> RawImportJob::Settings() const {
  std::vector<RawFileSetting*> list;
  // The pointers stay valid when settings_ grows, because the vector moves only the owning
  // pointers and not the settings themselves.
  for (const auto& s : settings_) list.push_back(s.get());
  return list;
}

void RawImportJob::MakeSettings(const wxArrayString& rawPaths, const wxString& outputFolder) {
  const fs::path folder = rawPath(outputFolder);
  // create_directories returns true only when it made something, so a folder that already existed
  // keeps its permissions. Both calls throw on failure, which Run turns into a message.
  if (fs::create_directories(folder))
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  folder_ = outputFolder;

  std::set<std::string> taken;
  // The set covers outputs planned but not yet written, and the exists test covers files already
  // on disk. Two sources named a.CR2 from different folders thus become a.CR2.tiff and
  // a.CR2-2.tiff.
  for (const auto& s : settings_) taken.insert(rawPath(s->outputPath).filename().string());
  for (const wxString& raw : rawPaths) {
    const std::string name = rawPath(raw).filename().string();
    std::string out = name + ".tiff";
    std::error_code ec;
    for (int n = 2; taken.count(out) || fs::exists(folder / out, ec); ++n)
      out = name + "-" + std::to_string(n) + ".tiff";
    taken.insert(out);
    auto setting = std::make_unique<RawFileSetting>();
    setting->sourcePath = raw;
    setting->outputPath = wxString::FromUTF8((folder / out).string());
    settings_.push_back(std::move(setting));
  }
}

// Without progress the converter runs on the calling thread and cannot be stopped. Otherwise a
// worker runs it while this thread polls. The flag stopped is set here but never cleared, and a
// stop that comes just as the converter finishes can leave it true beside a true result.
bool RawImportJob::Convert(RawFileSetting& s, RawConvertProgress* progress, std::size_t index,
                           bool& stopped) {
  // Arguments are built here, on the caller's thread; the worker sees only plain strings.
  std::vector<std::string> argv =
      s.whiteBalanceMode < 2
          ? converter_->PresetArguments(s, s.whiteBalanceMode, false, s.brightness, s.bitDepth)
          : converter_->CustomArguments(s, s.multipliers.data(), false, s.brightness,
                                        s.bitDepth);
  const fs::path output = rawPath(s.outputPath);
  if (!progress) return converter_->Run(argv, output);

  const wxString name = wxFileName(s.sourcePath).GetFullName();
  // A converter that never ends is ended once the user stops the import.
  std::atomic<bool> stop{false};
  // The worker holds references to argv, output and stop, so they are declared before the future:
  // its destructor waits for the worker if Update throws, while they still exist.
  auto done =
      std::async(std::launch::async, [&] { return converter_->Run(argv, output, &stop); });
  // Polling every 40 ms keeps the dialog responsive. After a stop the loop no longer calls Update
  // but still waits for the converter to end.
  while (done.wait_for(std::chrono::milliseconds(40)) != std::future_status::ready) {
    if (!stop && !progress->Update(index, settings_.size(), name)) {
      stopped = true;
      stop = true;
    }
  }
  return done.get();
}

bool RawImportJob::ConvertAll(wxArrayString& result, RawConvertProgress* progress) {
  failures_.clear();
  wxArrayString converted;
  std::optional<RawConvertFailure> cutShort;
  bool stopped = false;
  for (std::size_t i = 0; i < settings_.size() && !stopped; ++i) {
    RawFileSetting& s = *settings_[i];
    if (progress && !progress->Update(i, settings_.size(), wxFileName(s.sourcePath).GetFullName())) {
      stopped = true;
      break;
    }
    // A failure caused by the stop is kept apart from an ordinary one, because failures_ is
    // cleared on a stop. LastError() is read before the next conversion can replace it.
    if (Convert(s, progress, i, stopped))
      converted.Add(s.outputPath);
    else if (stopped)
      cutShort = RawConvertFailure{wxFileName(s.sourcePath).GetFullName(), converter_->LastError()};
    else
      failures_.push_back({wxFileName(s.sourcePath).GetFullName(), converter_->LastError()});
    // The empty name keeps the current message while the bar moves to the end of this file. A
    // cancel noticed here after the last file still discards the whole import.
    if (progress && !stopped && !progress->Update(i + 1, settings_.size(), wxString()))
      stopped = true;
  }
  if (stopped) {
    // Only the file the stop cut short is named; the others were simply not loaded.
    RemoveOutputs();
    failures_.clear();
    if (cutShort) failures_.push_back(*cutShort);
    return false;
  }
  // Results are appended only now, so a stopped import leaves the caller's list untouched.
  for (const wxString& p : converted) result.Add(p);
  return true;
}

wxString RawImportJob::FailureMessage() const {
  if (failures_.empty()) return {};
  wxString text = _("These camera RAW files could not be converted and were left out:");
  for (const RawConvertFailure& f : failures_)
    text << "\n" << f.file << ": " << wxString::FromUTF8(f.reason);
  return text;
}

void RawImportJob::RemoveOutputs() {
  std::error_code ec;
  // Some outputs may not have been written; removing a missing file is no error, and other errors
  // are ignored so that the loop reaches the remaining files.
  for (const auto& s : settings_) fs::remove(rawPath(s->outputPath), ec);
}

void RawImportJob::Run(wxArrayString& result, wxWindow* parent, const wxArrayString& rawPaths,
                       const wxString& outputFolder) {
  result.Clear();
  if (rawPaths.empty()) return;
  const wxString caption = _("Velmora Software");
  wxString problem = ConverterProblem(program_);
  if (!problem.empty()) {
    wxMessageBox(problem, caption, wxOK | wxICON_ERROR, parent);
    return;
  }
  try {
    MakeSettings(rawPaths, outputFolder);
  } catch (const fs::filesystem_error& e) {
    wxMessageBox(wxString::Format(_("The folder %s for the converted files cannot be made: %s"),
                                  outputFolder, wxString::FromUTF8(e.code().message())),
                 caption, wxOK | wxICON_ERROR, parent);
    return;
  }

  // The preview uses its own converter, which keeps its camera names and error text apart from
  // those of converter_.
  RawConverter preview(program_);
  const RawFileSetting& first = *settings_.front();
  wxImage image;
  bool previewed = false;
  {
    wxBusyCursor busy;
    previewed = preview.ConvertPreset(first, 1, true, 0.0, 8);
    if (previewed) previewed = image.LoadFile(first.outputPath, wxBITMAP_TYPE_ANY);
  }
  // When the preview conversion fails, make and model are still empty and the list holds just "As
  // Shot" and "Auto".
  std::vector<WhiteBalancePreset> choices = whiteBalancePresets(preview.Make(), preview.Model());

  RawAdjust dialog(parent, 10000, _("Raw Adjust"), wxDefaultPosition, wxSize(800, 600),
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
  dialog.Init(Settings(), image, choices, program_);
  if (!previewed)
    dialog.ShowPreviewFailure(wxString::FromUTF8(
        preview.LastError().empty() ? "the preview cannot be loaded" : preview.LastError()));
  if (dialog.ShowModal() != wxID_OK) {
    RemoveOutputs();
    return;
  }

  int selection = 0;
  double multipliers[4] = {0, 0, 0, 0};
  bool preset = dialog.GetSettings(selection, multipliers);
  for (auto& s : settings_) {
    // The list position doubles as the mode: 0 and 1 select PresetArguments in Convert, while 2 or
    // more selects CustomArguments with the multipliers copied here.
    s->whiteBalanceMode = selection;
    if (preset) std::copy(multipliers, multipliers + 4, s->multipliers.begin());
  }

  RawProgressDialog progress(parent);
  if (!ConvertAll(result, &progress)) {
    // A stop between two files leaves no failure to name, so no message appears.
    if (!failures_.empty()) wxMessageBox(FailureMessage(), caption, wxOK | wxICON_WARNING, parent);
    return;
  }
  progress.Finish();
  if (!failures_.empty()) wxMessageBox(FailureMessage(), caption, wxOK | wxICON_WARNING, parent);
}
