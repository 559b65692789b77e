// The RAW adjustment dialog and the import around it, on a DNG written by the test and the
// real converter: which events convert, what each file keeps, what OK and Cancel return.
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/testing.h>

#include <algorithm>
#include <fstream>

#include "tests/ui/raw_test_support.h"
#include "ui/raw/ImageViewer.h"
#include "ui/raw/RawAdjust.h"
#include "ui/raw/RawImportJob.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace {

using namespace rawtest;

// Passing the names through UTF-8 keeps non-ASCII characters in a path whatever the current locale
// is.
wxArrayString paths(std::initializer_list<fs::path> list) {
  wxArrayString a;
  for (const fs::path& p : list) a.Add(wxString::FromUTF8(p.string()));
  return a;
}

// The dialog is never shown: the helpers build its events by hand and hand them to the handlers,
// so a conversion has finished when a helper returns. The dialog works on the job's own settings,
// which lets the tests read back through job what the dialog stored.
class RawAdjustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp before the dialog exists, yet TearDown still runs, hence its
    // null check.
    if (!haveDcraw()) GTEST_SKIP() << "dcraw is not installed";
    for (const char* name : {"DSC_0001.dng", "DSC_0002.dng", "DSC_0003.dng"})
      ASSERT_TRUE(writeDng(dir / name));
    job = std::make_unique<RawImportJob>(kDcraw);
    job->MakeSettings(paths({dir / "DSC_0001.dng", dir / "DSC_0002.dng", dir / "DSC_0003.dng"}),
                      wxString::FromUTF8((dir / "out").string()));
    RawConverter preview(kDcraw);
    // This has to succeed before the next line, which loads the picture from the path the
    // conversion wrote to. It runs before a test installs its RecordingHook, so it never appears
    // in the recorded calls.
    ASSERT_TRUE(preview.ConvertPreset(*job->Settings()[0], 1, true, 0.0, 8));
    wxImage image(job->Settings()[0]->outputPath);
    dialog = new RawAdjust(nullptr, 10000, "Raw Adjust");
    dialog->Init(job->Settings(), image, whiteBalancePresets(preview.Make(), preview.Model()),
                 kDcraw);
  }
  void TearDown() override {
    if (dialog) dialog->Destroy();
  }

  template <class T>
  T* control(int id) {
    // The cast gives null if no child has the id or the control is of another class. The callers
    // use the result directly, so id and type must match.
    return dynamic_cast<T*>(dialog->FindWindow(id));
  }
  void scroll(wxEventType type, int position) {
    wxSlider* slider = control<wxSlider>(RawAdjust::ID_BRIGHTNESS);
    // SetValue sends no event, so the slider is moved first and the event then reports the same
    // position.
    slider->SetValue(position);
    wxScrollEvent event(type, RawAdjust::ID_BRIGHTNESS, position, wxHORIZONTAL);
    event.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(event);
  }
  void selectRow(int row) {
    wxListCtrl* list = control<wxListCtrl>(RawAdjust::ID_FILE_LIST);
    wxListEvent event(wxEVT_LIST_ITEM_SELECTED, RawAdjust::ID_FILE_LIST);
    // The handler learns the row from this index alone; the list's own selection is not changed.
    event.m_itemIndex = row;
    event.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(event);
  }
  void chooseWhiteBalance(int entry) {
    wxChoice* choice = control<wxChoice>(RawAdjust::ID_WHITE_BALANCE);
    // SetSelection sends no event either, so without the one built below the dialog would not
    // notice the new entry.
    choice->SetSelection(entry);
    wxCommandEvent event(wxEVT_CHOICE, RawAdjust::ID_WHITE_BALANCE);
    event.SetInt(entry);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
  }

  TempFolder dir;
  std::unique_ptr<RawImportJob> job;
  RawAdjust* dialog = nullptr;
};

TEST_F(RawAdjustTest, ShowsTheFilesThePresetsAndThePreview) {
  EXPECT_EQ(3, control<wxListCtrl>(RawAdjust::ID_FILE_LIST)->GetItemCount());
  EXPECT_EQ("DSC_0002.dng", control<wxListCtrl>(RawAdjust::ID_FILE_LIST)->GetItemText(1, 1));
  wxChoice* wb = control<wxChoice>(RawAdjust::ID_WHITE_BALANCE);
  ASSERT_EQ(3u, wb->GetCount());
  EXPECT_EQ("Incandescent", wb->GetString(2));
  EXPECT_EQ(0, wb->GetSelection());
  EXPECT_TRUE(dialog->Viewer()->HasImage());
  // Controls with no effect on a conversion are shown disabled.
  for (int id : {int(RawAdjust::ID_BIT_DEPTH), int(RawAdjust::ID_NUMBER),
                 int(RawAdjust::ID_APPLY_ALL), int(RawAdjust::ID_ROTATE_LEFT)})
    EXPECT_FALSE(dialog->FindWindow(id)->IsEnabled()) << id;
}

TEST_F(RawAdjustTest, SliderConvertsOncePerStepAndOnceOnRelease) {
  RecordingHook hook;
  const struct {
    wxEventType type;
    std::size_t conversions;
  } cases[] = {{wxEVT_SCROLL_THUMBTRACK, 0}, {wxEVT_SCROLL_CHANGED, 0},
               {wxEVT_SCROLL_THUMBRELEASE, 1}, {wxEVT_SCROLL_LINEUP, 1},
               {wxEVT_SCROLL_PAGEDOWN, 1},     {wxEVT_SCROLL_TOP, 1}};
  int position = 3;
  for (const auto& c : cases) {
    // Clearing makes each count belong to a single event. After the loop, call 0 is therefore the
    // one from the last case: position has gone from 4 to 9, and 9 is stored as a brightness of
    // 0.9.
    hook.calls.clear();
    scroll(c.type, ++position);
    EXPECT_EQ(c.conversions, hook.calls.size()) << c.type;
  }
  EXPECT_EQ("-c -T -w -6 -W -g 2.222 4.5 -h -b 2.620000 SRC", joined(hook.options(0)));
  EXPECT_DOUBLE_EQ(0.9, job->Settings()[0]->brightness);
}

TEST_F(RawAdjustTest, BrightnessStaysWithItsFile) {
  RecordingHook hook;
  selectRow(0);  // the current row
  EXPECT_TRUE(hook.calls.empty());
  selectRow(1);
  EXPECT_EQ(1u, hook.calls.size());
  EXPECT_EQ((dir / "DSC_0002.dng").string(), hook.calls.back().back());
  // The slider counts tenths, so -17 becomes -1.7 for the second file only. Row 2 then has to put
  // the slider back to 0, and the return to row 1 has to restore -17 from the settings.
  scroll(wxEVT_SCROLL_THUMBRELEASE, -17);
  selectRow(2);
  EXPECT_EQ(0, control<wxSlider>(RawAdjust::ID_BRIGHTNESS)->GetValue());
  selectRow(1);
  EXPECT_EQ(-17, control<wxSlider>(RawAdjust::ID_BRIGHTNESS)->GetValue());
  EXPECT_DOUBLE_EQ(-1.7, job->Settings()[1]->brightness);
  EXPECT_EQ(0.0, job->Settings()[0]->brightness);
  EXPECT_EQ(0.0, job->Settings()[2]->brightness);
}

TEST_F(RawAdjustTest, PresetFollowsToTheNextFile) {
  RecordingHook hook;
  chooseWhiteBalance(2);
  selectRow(1);
  ASSERT_EQ(2u, hook.calls.size());
  // White balance, unlike brightness, is carried to the next file, so both commands are the same.
  // The comparison depends on option order: -h follows the multipliers here, but comes after the
  // gamma values with -w or -a.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ("-c -T -r 1.343750 1.000000 2.816406 0.000000 -h -6 -W -g 2.222 4.5 -b 1.000000 SRC",
              joined(hook.options(i)));
  int selection = 0;
  double multipliers[4] = {};
  EXPECT_TRUE(dialog->GetSettings(selection, multipliers));
  EXPECT_EQ(2, selection);
  EXPECT_DOUBLE_EQ(2.816406, multipliers[2]);
  // Entry 1 lets dcraw average the picture (-a) and has no fixed multipliers to hand out, so
  // GetSettings returns false.
  chooseWhiteBalance(1);
  EXPECT_EQ("-c -T -a -6 -W -g 2.222 4.5 -h -b 1.000000 SRC", joined(hook.options(2)));
  EXPECT_FALSE(dialog->GetSettings(selection, multipliers));
}

TEST_F(RawAdjustTest, FailedPreviewIsShownAsAFailure) {
  // Without an image here, the check for none after the failure would prove nothing.
  ASSERT_TRUE(dialog->Viewer()->HasImage());
  auto previous = setRawConverterRunHook(
      [](const std::vector<std::string>&, const platform::ProcessOptions& files, std::string*) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the hook returns its failing exit code.
        std::ofstream(files.stderrFile) << "DSC_0002.dng: Cannot decode file\n";
        return 1;
      });
  selectRow(1);
  // The hook is global and would otherwise stay in place for the tests that follow.
  setRawConverterRunHook(previous);
  EXPECT_FALSE(dialog->Viewer()->HasImage());
  EXPECT_NE(wxNOT_FOUND, dialog->Viewer()->Failure().Find("Cannot decode file"));
}

// The whole import, with the dialog answered.
class RawImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDcraw()) GTEST_SKIP() << "dcraw is not installed";
    ASSERT_TRUE(writeDng(dir / "DSC_0001.dng"));
    ASSERT_TRUE(writeDng(dir / "DSC_0002.dng"));
    out = wxString::FromUTF8((dir / "out").string());
  }
  TempFolder dir;
  wxString out;
};

// wxTEST_DIALOG calls OnInvoked in place of showing the dialog, and its return value becomes the
// result of ShowModal.
class AnswerRawAdjust : public wxExpectModalBase<RawAdjust> {
 public:
  // whiteBalance < 0: leave the choice alone.
  AnswerRawAdjust(int answer, int whiteBalance) : answer_(answer), whiteBalance_(whiteBalance) {}

 protected:
  int OnInvoked(RawAdjust* dialog) const override {
    if (whiteBalance_ < 0) return answer_;
    auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(RawAdjust::ID_WHITE_BALANCE));
    choice->SetSelection(whiteBalance_);
    wxCommandEvent event(wxEVT_CHOICE, RawAdjust::ID_WHITE_BALANCE);
    event.SetEventObject(choice);
    choice->GetEventHandler()->ProcessEvent(event);
    return answer_;
  }

 private:
  int answer_;
  int whiteBalance_;
};

TEST_F(RawImportRunTest, CancelReturnsNothing) {
  RecordingHook hook;
  RawImportJob job(kDcraw);
  wxArrayString result;
  wxTEST_DIALOG(job.Run(result, nullptr, paths({dir / "DSC_0001.dng", dir / "DSC_0002.dng"}), out),
                AnswerRawAdjust(wxID_CANCEL, -1));
  EXPECT_TRUE(result.empty());
  // The first preview, then nothing at full size.
  ASSERT_EQ(1u, hook.calls.size());
  // Without -6 this first preview is 8-bit, unlike the ones the dialog makes itself.
  EXPECT_EQ("-c -T -a -h -b 1.000000 SRC", joined(hook.options(0)));
  // is_empty throws for a missing path, so the folder must exist and hold no leftover preview.
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(RawImportRunTest, OkConvertsEveryFileWithTheChosenPreset) {
  RecordingHook hook;
  RawImportJob job(kDcraw);
  wxArrayString result;
  wxTEST_DIALOG(job.Run(result, nullptr, paths({dir / "DSC_0001.dng", dir / "DSC_0002.dng"}), out),
                AnswerRawAdjust(wxID_OK, 2));
  ASSERT_EQ(2u, result.size());
  // Half-size output would be 64 wide.
  EXPECT_EQ(128, readTiff(rawPath(result[1])).width);
  ASSERT_EQ(4u, hook.calls.size());  // preview, preset preview, two files
  // Call 3 is the second file's final conversion: the preset's multipliers as in the preview, but
  // no -h, so it is full size.
  EXPECT_EQ("-c -T -r 1.343750 1.000000 2.816406 0.000000 -6 -W -g 2.222 4.5 -b 1.000000 SRC",
            joined(hook.options(3)));
}

TEST_F(RawImportRunTest, MissingConverterIsReportedWithThePackage) {
  RawImportJob job((dir / "dcraw").string());
  wxArrayString result;
  // Only a message box is expected; if the RAW dialog opened as well, the test would fail.
  wxTEST_DIALOG(job.Run(result, nullptr, paths({dir / "DSC_0001.dng"}), out),
                wxExpectModal<wxMessageDialog>(wxID_OK));
  EXPECT_TRUE(result.empty());
}

TEST_F(RawImportRunTest, FailedFilesAreNamedInOneMessage) {
  // Plain text under a RAW extension makes the conversion fail. It is second in the list, so the
  // first preview still works and the dialog opens.
  std::ofstream(dir / "x.NEF") << "text";
  RawImportJob job(kDcraw);
  wxArrayString result;
  // The expected dialogs are matched in order, so a second message box would fail the test.
  wxTEST_DIALOG(job.Run(result, nullptr, paths({dir / "DSC_0001.dng", dir / "x.NEF"}), out),
                AnswerRawAdjust(wxID_OK, 0), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_EQ(1u, result.size());
  EXPECT_NE(wxNOT_FOUND, job.FailureMessage().Find("x.NEF: "));
}

}  // namespace
