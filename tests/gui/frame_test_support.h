// Shared pieces of the tests that drive the real frame: answering a modal dialog with a
// function, the image-type question, and a project filled straight from photo files.
#pragma once

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/toolbar.h>

#include "shell/FileNameText.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "photos/OriginalImage.h"
#include "stitch/LmqData.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/ImageTypeDlg.h"

namespace frame_test {

// Answers a dialog by running a function on it.
template <class T>
class Answer : public wxExpectModalBase<T> {
 public:
  Answer(std::function<int(T*)> f) : m_f(std::move(f)) {}

 protected:
  int OnInvoked(T* dialog) const override { return m_f(dialog); }

 private:
  std::function<int(T*)> m_f;
};

// Answers the image-type dialog with one of its radio buttons (6802: wide-angle/ normal) and OK;
// reason, when given, receives what the dialog said first, and answered turns true.
class ChooseImageType : public wxExpectModalBase<ImageTypeDlg> {
 public:
  explicit ChooseImageType(int radioId = 6802, wxString* reason = nullptr, bool* answered = nullptr)
      : m_radioId(radioId), m_reason(reason), m_answered(answered) {}

 protected:
  int OnInvoked(ImageTypeDlg* dialog) const override {
    if (m_reason) *m_reason = dialog->GetReason();
    if (m_answered) *m_answered = true;
    auto* radio = wxDynamicCast(dialog->FindWindow(m_radioId), wxRadioButton);
    if (!radio) return wxID_CANCEL;
    radio->SetValue(true);
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, m_radioId);
    chosen.SetEventObject(radio);
    dialog->ProcessWindowEvent(chosen);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog->ProcessWindowEvent(ok);
    return dialog->GetReturnCode();
  }

 private:
  int m_radioId;
  wxString* m_reason;
  bool* m_answered;
};

// A new project of the files, each carrying a normal lens of the field of view.
inline void FillProject(const std::vector<std::string>& files, double hfov = 43.6) {
  g_lmqData.reset(new LmqData());
  for (const auto& file : files) {
    auto* photo = new OriginalImage;
    photo->setFileName(wxString::FromUTF8(file));
    ASSERT_TRUE(photo->loadFromFile()) << file;
    g_lmqData->AddImage(photo);
  }
  OriginalImage* first = g_lmqData->GetFirstImage();
  if (!first) return;
  LensSettings lens;
  lens.hfov = hfov;
  lens.cropBlock.imageWidth = lens.cropBlock.cropWidth = first->getWidth();
  lens.cropBlock.imageHeight = lens.cropBlock.cropHeight = first->getHeight();
  g_lmqData->ApplyLensSettingsToAll(lens);
}

// Loads the photos as the user does, through the photo dialog, and answers the lens question
// as a normal lens; returns once Create Panorama can be clicked.
inline void LoadAsUser(CVelmoraFrame* frame, const std::vector<std::string>& files) {
  using namespace std::chrono_literals;
  wxArrayString paths;
  for (const std::string& file : files) paths.Add(FileNameToText(file));
  wxToolBar* tools = frame->GetToolBar();
  gui_test::FileDialogAnswers answers({paths});
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::SendToolCommand(tools, ID_LOAD_IMAGES));
        ASSERT_TRUE(gui_test::PumpUntil([&] { return tools->GetToolEnabled(ID_CREATE_PANORAMA); }, 20s));
      },
      ChooseImageType(6802));
}

}  // namespace frame_test
