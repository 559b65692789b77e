// One camera RAW import: a setting per file, a half-size preview of the first file, the
// adjustment dialog, then the conversion of every file into TIFF files that the frame loads in
// place of the RAW files.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/raw/RawConverter.h"
#include "ui/raw/RawFileSetting.h"

class wxWindow;
class RawConvertProgress;

struct RawConvertFailure {
  wxString file;       // the RAW file's name
  std::string reason;  // the converter's first error line
};

class RawImportJob {
 public:
  explicit RawImportJob(const wxString& program);

  // The converter this system uses and where an import of this run writes its TIFF files.
  static wxString DefaultConverterPath();
  static wxString DefaultOutputFolder();

  // Empty when the converter can be run; otherwise the message for the user, naming the
  // package to install.
  static wxString ConverterProblem(const wxString& program);

  // The whole import. `result` ends up with the TIFF paths of the files that converted, empty
  // when the user cancels or nothing could be converted; failures are shown in one message.
  void Run(wxArrayString& result, wxWindow* parent, const wxArrayString& rawPaths,
           const wxString& outputFolder);

  // Creates the folder (private, 0700) when missing and appends one setting per path. Files
  // of the same name get numbered outputs ("IMG_0001.CR2-2.tiff"), never one shared path.
  // Throws std::filesystem::filesystem_error when the folder cannot be made.
  void MakeSettings(const wxArrayString& rawPaths, const wxString& outputFolder);

  // Converts every file with its settings in list order; each conversion runs beside the
  // calling thread while `progress` (when given) is updated. Appends the outputs of the files
  // that converted; the others are kept in Failures(). False when the user stopped it: the
  // running converter is ended (SIGTERM, then SIGKILL), the result is left empty, no output
  // stays, and Failures() names only the file the stop cut short.
  bool ConvertAll(wxArrayString& result, RawConvertProgress* progress = nullptr);

  const std::vector<RawConvertFailure>& Failures() const { return failures_; }
  // One message naming every failed file with its reason; empty when none failed.
  wxString FailureMessage() const;

  std::vector<RawFileSetting*> Settings() const;
  const wxString& OutputFolder() const { return folder_; }

 private:
  bool Convert(RawFileSetting& s, RawConvertProgress* progress, std::size_t index,
               bool& stopped);
  void RemoveOutputs();

  wxString folder_;
  std::vector<std::unique_ptr<RawFileSetting>> settings_;
  wxString program_;
  std::unique_ptr<RawConverter> converter_;
  std::vector<RawConvertFailure> failures_;
};
