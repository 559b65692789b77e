// The progress dialog of a RAW conversion: one step per file, Cancel stops after the file in
// hand.
#pragma once

#include <wx/progdlg.h>

#include <memory>

#include "ui/raw/RawConvertProgress.h"

class wxWindow;

class RawProgressDialog : public RawConvertProgress {
 public:
  explicit RawProgressDialog(wxWindow* parent);
  ~RawProgressDialog() override;
  bool Update(std::size_t index, std::size_t count, const wxString& fileName) override;
  void Finish();

 private:
  std::unique_ptr<wxProgressDialog> dialog_;
  wxString message_;
  bool cancelled_ = false;
};
