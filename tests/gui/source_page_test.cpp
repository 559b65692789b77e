// The Source Images page in the real frame: loading grid6 through the file dialog, the lens
// question, the field of view for all images, unreadable files, cancelling, rotation with its
// control point, and importing a panorama.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include <exiv2/exiv2.hpp>
#include <wx/app.h>
#include <wx/aui/auibook.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "app/LoadImageTask.h"
#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "shell/UiNotifier.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "stitch/lens/LensTypeDetector.h"
#include "tests/gui/frame_test_support.h"
#include "tests/photos/phone_exif.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CExportPanoDlg.h"
#include "ui/CPublishDlg.h"
#include "ui/Canvas2DCircleCrop.h"
#include "ui/CropViewPnl.h"
#include "ui/ImageTypeDlg.h"
#include "ui/LensSettingPnl.h"
#include "ui/StitchImagePanel.h"
#include "ui/ThumbnailView.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGrid6 = fs::path(VELMORA_TEST_DATA) / "photos" / "grid6";

wxArrayString Paths(const std::vector<fs::path>& list) {
  wxArrayString out;
  for (const fs::path& p : list) out.Add(wxString::FromUTF8(p.string()));
  return out;
}

wxArrayString Grid6() {
  std::vector<fs::path> list;
  for (int i = 0; i < 6; ++i) list.push_back(kGrid6 / ("view0" + std::to_string(i) + ".png"));
  return Paths(list);
}

using frame_test::ChooseImageType;

class SourcePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    page = frame->GetStitchImagePanel();
    view = page->GetThumbnailView();
    UiNotifier::SetSink([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override {
    LoadImageTask::s_delayMs = 0;
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  bool CreateEnabled() { return frame->GetToolBar()->GetToolEnabled(ID_CREATE_PANORAMA); }
  // Loads through the tool and the file dialog, answering the lens question as a normal lens.
  void Load(const wxArrayString& paths, size_t expected) {
    gui_test::FileDialogAnswers answers({paths});
    // Create may be on from a load before: this one has ended once its lens question is
    // answered.
    bool answered = false;
    auto run = [&] {
      ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
      ASSERT_TRUE(gui_test::PumpUntil([&] { return answered && CreateEnabled(); },
                                      std::chrono::seconds(60)));
    };
    wxTEST_DIALOG(run(), ChooseImageType(6802, nullptr, &answered));
    gui_test::Pump();
    ASSERT_EQ(static_cast<int>(expected), view->GetCount());
  }

  CVelmoraFrame* frame = nullptr;
  StitchImagePanel* page = nullptr;
  ThumbnailView* view = nullptr;
  std::vector<std::string> messages;
};

TEST_F(SourcePageTest, LoadsGrid6AndSetsTheFieldOfViewOnAll) {
  Load(Grid6(), 6);
  EXPECT_EQ(6u, g_lmqData->ImageCount());
  EXPECT_EQ("view00.png", view->GetItem(0)->caption);
  // A normal lens of 50 degrees across the shorter side of 800 x 600: 66.7 across the width.
  LensSettingPnl* lens = page->GetLensSettingPnl();
  EXPECT_EQ("66.7", lens->GetHFovField()->GetValue());
  EXPECT_EQ(3, lens->GetTypeChoice()->GetSelection());
  EXPECT_TRUE(messages.empty());
  // The last image is shown fitted.
  EXPECT_EQ(view->GetCount() - 1, view->GetCurrent());
  EXPECT_TRUE(page->GetCropViewPnl()->GetCanvas()->GetImage());
  gui_test::SaveScreenshot(frame, "source-page-grid6");

  // An angle a normal lens cannot have is refused with a message that names it; text that is
  // no number is put back silently.
  struct Case {
    const char* text;
    double expected;  // on every image
    bool refused;
  } cases[] = {{"43.6", 43.6, false}, {"0", 43.6, true}, {"180", 43.6, true}, {"12.5.1", 43.6, false}, {"95", 95, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto enter = [&] {
      lens->GetHFovField()->ChangeValue(c.text);
      wxCommandEvent enter(wxEVT_TEXT_ENTER, LensSettingPnl::ID_HFOV_FIELD);
      enter.SetEventObject(lens->GetHFovField());
      lens->GetHFovField()->ProcessWindowEvent(enter);
    };
    if (c.refused) {
      wxString told;
      wxTEST_DIALOG(
          {
            enter();
            gui_test::PumpUntil([&] { return !told.empty(); });
          },
          frame_test::Answer<wxMessageDialog>([&](wxMessageDialog* box) {
            told = box->GetMessage();
            return wxID_OK;
          }));
      EXPECT_NE(wxNOT_FOUND, told.Find(wxString("field of view of ") + c.text + " degrees")) << told;
      EXPECT_EQ("43.6", lens->GetHFovField()->GetValue());
    } else {
      enter();
    }
    for (const auto& entry : g_lmqData->Images()) EXPECT_DOUBLE_EQ(c.expected, entry.second->getHFOV());
  }
  EXPECT_EQ("95", lens->GetHFovField()->GetValue()) << "kept as typed";
}

// Answers the save dialog with its proposed type and size, into the given folder.
class SaveAtTheDialogsSize : public wxExpectModalBase<CExportPanoDlg> {
 public:
  SaveAtTheDialogsSize(fs::path folder, wxString name)
      : m_folder(std::move(folder)), m_name(std::move(name)) {}

 protected:
  int OnInvoked(CExportPanoDlg* dialog) const override {
    // An earlier test's save may have left Cubic as the last choice.
    if (dialog->GetTypeChoice()->GetSelection() != 0) {
      dialog->GetTypeChoice()->SetSelection(0);
      wxCommandEvent spherical(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
      dialog->GetEventHandler()->ProcessEvent(spherical);
    }
    // The last size, 2000 high, or the full size where that is smaller.
    EXPECT_GT(dialog->FullSizeHeight(), 0);
    const int height = std::min(2000, dialog->FullSizeHeight());
    EXPECT_EQ(wxString::Format("%d", 2 * height), dialog->GetWidthField()->GetValue());
    EXPECT_EQ(wxString::Format("%d", height), dialog->GetHeightField()->GetValue());
    dialog->GetFileNameField()->SetValue(m_name);
    dialog->GetFolderPicker()->SetPath(wxString::FromUTF8(m_folder.string()));
    return wxID_OK;
  }

 private:
  fs::path m_folder;
  wxString m_name;
};

// The part of the preview that holds pictures, in degrees of the 360 x 180 sphere.
wxSize ContentDegrees(const wxImage& pano) {
  int left = pano.GetWidth(), right = -1, top = pano.GetHeight(), bottom = -1;
  for (int y = 0; y < pano.GetHeight(); ++y)
    for (int x = 0; x < pano.GetWidth(); ++x) {
      const bool empty = pano.HasAlpha() ? pano.GetAlpha(x, y) == 0
                                         : pano.GetRed(x, y) + pano.GetGreen(x, y) +
                                                   pano.GetBlue(x, y) == 0;
      if (empty) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (right < 0) return wxSize(0, 0);
  return wxSize(360 * (right - left + 1) / pano.GetWidth(),
                180 * (bottom - top + 1) / pano.GetHeight());
}

TEST_F(SourcePageTest, TheFieldOfViewTypedOnThePageIsWhatTheNextCreateUses) {
  // Five photos through the lens question (66.7 degrees), then 43.6 typed into the field with
  // Enter, then the sixth photo added; it sorts first, and takes the project's lens.
  wxArrayString five = Grid6();
  const wxString first = five[0];
  five.RemoveAt(0);
  Load(five, 5);
  LensSettingPnl* lens = page->GetLensSettingPnl();
  wxTextCtrl* field = lens->GetHFovField();
  ASSERT_EQ("66.7", field->GetValue());

  struct Case {
    const char* typed;
    int width, height;  // degrees of content, within 4
    bool saveAtDefault;
  } cases[] = {{"43.6", 76, 49, false}, {"66.7", 131, 78, true}, {"43.6", 76, 49, false}};
  bool added = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->SetFocus();
    gui_test::Pump();
    ASSERT_TRUE(gui_test::Click(field));
    field->SelectAll();
    wxUIActionSimulator keys;
    keys.Text(c.typed);
    gui_test::Pump();
    keys.Char(WXK_RETURN);
    gui_test::Pump(std::chrono::milliseconds(300));
    ASSERT_EQ(c.typed, field->GetValue());
    if (!added) {
      added = true;
      gui_test::FileDialogAnswers answers({wxArrayString(1, &first)});
      wxThumbOperateEvent add(2724, THUMB_OP_ADD);
      wxPostEvent(page, add);
      ASSERT_TRUE(gui_test::PumpUntil([&] { return view->GetCount() == 6; },
                                      std::chrono::seconds(20)));
      gui_test::Pump(std::chrono::milliseconds(300));
    }
    for (const auto& entry : g_lmqData->Images())
      EXPECT_NEAR(std::stod(c.typed), entry.second->getHFOV(), 1e-9) << entry.first;

    PanoImage* before = g_lmqData->currentPanorama;
    ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] {
          return g_lmqData->currentPanorama && g_lmqData->currentPanorama != before &&
                 !frame->GetProgressDialog();
        },
        std::chrono::seconds(240)));
    std::shared_ptr<wxImage> pano = g_lmqData->currentPanorama->getImage();
    ASSERT_TRUE(pano && pano->IsOk());
    EXPECT_EQ(wxSize(2000, 1000), pano->GetSize());
    const wxSize degrees = ContentDegrees(*pano);
    EXPECT_NEAR(c.width, degrees.x, 4);
    EXPECT_NEAR(c.height, degrees.y, 4);
    if (c.saveAtDefault) {
      // The optimiser's width comes out odd here: the dialog's own size is what is written.
      const fs::path out = gui_test::DataHome() / "typed-hfov";
      fs::create_directories(out);
      fs::remove(out / "pano.jpg");
      gui_test::DesktopRecorder desktop;
      wxTEST_DIALOG(gui_test::SendToolCommand(frame->GetToolBar(), ID_SAVE_PANO),
                    SaveAtTheDialogsSize(out, "pano.jpg"));
      ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); },
                                      std::chrono::seconds(120)));
      EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); },
                                      std::chrono::seconds(30)));
      wxImage saved(wxString::FromUTF8((out / "pano.jpg").string()));
      ASSERT_TRUE(saved.IsOk());
      // 66.7 degrees over 800 pixels: the full sphere is 3988 wide, and the save not enlarged.
      EXPECT_EQ(wxSize(3988, 1994), saved.GetSize());
    }
    frame->GetNotebook()->SetSelection(0);
    gui_test::Pump();
  }
  gui_test::SaveScreenshot(frame, "source-page-typed-hfov");
}

// Types into the field of view as a user does, leaving the focus in it.
void TypeInto(wxTextCtrl* field, const char* text) {
  field->SetFocus();
  gui_test::Pump();
  ASSERT_TRUE(gui_test::Click(field));
  field->SelectAll();
  wxUIActionSimulator().Text(text);
  gui_test::Pump(std::chrono::milliseconds(200));
  ASSERT_EQ(text, field->GetValue());
}

TEST_F(SourcePageTest, ATypedFieldOfViewCountsWithoutEnter) {
  Load(Grid6(), 6);
  wxTextCtrl* field = page->GetLensSettingPnl()->GetHFovField();
  ASSERT_EQ("66.7", field->GetValue());
  const double before = g_lmqData->GetFirstImage()->getHFOV();
  enum How { kCreateTool, kShortcut, kTab };
  // Angles a normal lens cannot have: the field refuses them where they are typed, naming what
  // it was given and the limit, and no stitch starts, from them or from the angle before.
  struct Case {
    const char* name;
    How how;
    const char* typed;
  } cases[] = {{"the Create tool", kCreateTool, "200"}, {"Ctrl+F5", kShortcut, "0"}, {"Tab", kTab, "190"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(TypeInto(field, c.typed));
    wxString told;
    wxTEST_DIALOG(
        {
          if (c.how == kShortcut)
            gui_test::PressKey(WXK_F5, wxMOD_CONTROL);
          else if (c.how == kTab)
            wxUIActionSimulator().Char(WXK_TAB);
          else
            gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA);
          gui_test::PumpUntil([&] { return !told.empty(); }, std::chrono::seconds(60));
        },
        frame_test::Answer<wxMessageDialog>([&](wxMessageDialog* box) {
          told = box->GetMessage();
          return wxID_OK;
        }));
    EXPECT_TRUE(told.StartsWith(wxString("The field of view of ") + c.typed +
                                " degrees cannot be stitched with a wide-angle or normal lens: it must be at "
                                "least 1 and less than 180 degrees."))
        << told;
    EXPECT_NE(wxNOT_FOUND, told.Find("stays at 66.7 degrees")) << told;
    EXPECT_EQ("66.7", field->GetValue());
    for (const auto& entry : g_lmqData->Images()) EXPECT_DOUBLE_EQ(before, entry.second->getHFOV());
    gui_test::Pump(std::chrono::milliseconds(200));
    EXPECT_FALSE(frame->GetProgressDialog()) << "no stitch started";
    EXPECT_FALSE(g_lmqData->currentPanorama);
  }

  // An angle the lens can have, typed and followed by a click on Create: the panorama is made
  // with it (43.6 degrees make grid6 about 76 x 49 degrees; the 66.7 shown before, 131 x 78).
  ASSERT_NO_FATAL_FAILURE(TypeInto(field, "43.6"));
  ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); },
      std::chrono::seconds(240)));
  for (const auto& entry : g_lmqData->Images()) EXPECT_DOUBLE_EQ(43.6, entry.second->getHFOV());
  std::shared_ptr<wxImage> pano = g_lmqData->currentPanorama->getImage();
  ASSERT_TRUE(pano && pano->IsOk());
  const wxSize degrees = ContentDegrees(*pano);
  EXPECT_NEAR(76, degrees.x, 4);
  EXPECT_NEAR(49, degrees.y, 4);
  gui_test::SaveScreenshot(frame, "typed-hfov-without-enter");
}

TEST_F(SourcePageTest, ANewSetHasNothingToSaveOrPublish) {
  // The panorama before the new set: an imported one, which Save and Publish take.
  const fs::path pano = gui_test::DataHome() / "earlier-pano.jpg";
  ASSERT_TRUE(wxImage(400, 200).SaveFile(wxString::FromUTF8(pano.string()), wxBITMAP_TYPE_JPEG));
  {
    gui_test::FileDialogAnswers answers({Paths({pano})});
    ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
  }
  wxToolBar* tools = frame->GetToolBar();
  ASSERT_TRUE(gui_test::PumpUntil([&] { return tools->GetToolEnabled(ID_PUBLISH); }));
  Load(Grid6(), 6);
  for (int id : {ID_SAVE_PANO, ID_PUBLISH}) {
    EXPECT_FALSE(tools->GetToolEnabled(id)) << id;
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(id)) << id;
  }
  // Even sent straight to the frame, Publish opens no dialog for the new set.
  bool opened = false;
  wxTheApp->CallAfter([&] {
    if (wxWindow::FindWindowById(CPublishDlg::ID_PUBLISH_DIALOG)) {
      opened = true;
      wxDynamicCast(wxWindow::FindWindowById(CPublishDlg::ID_PUBLISH_DIALOG), CPublishDlg)
          ->EndModal(wxID_CANCEL);
    }
  });
  wxCommandEvent publish(wxEVT_TOOL, ID_PUBLISH);
  frame->GetEventHandler()->ProcessEvent(publish);
  gui_test::Pump();
  EXPECT_FALSE(opened);
}

TEST_F(SourcePageTest, UnreadableFileIsLeftOutAndNamed) {
  const fs::path text = gui_test::DataHome() / "notes.txt";
  std::ofstream(text) << "not a picture";
  wxArrayString paths = Paths({kGrid6 / "view00.png", kGrid6 / "view01.png", text});
  Load(paths, 2);
  EXPECT_EQ(2u, g_lmqData->ImageCount());
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !messages.empty(); }));
  EXPECT_NE(std::string::npos, messages[0].find("notes.txt"));
}

// What the image-type dialog proposes and what the lens panel shows behind it while it asks.
class ProposalSeen : public wxExpectModalBase<ImageTypeDlg> {
 public:
  ProposalSeen(LensSettingPnl* lens, int* checked, wxString* panelHFov, int* panelType)
      : m_lens(lens), m_checked(checked), m_panelHFov(panelHFov), m_panelType(panelType) {}

 protected:
  int OnInvoked(ImageTypeDlg* dialog) const override {
    for (int id : {6799, 6800, 6801, 6802})
      if (auto* radio = wxDynamicCast(dialog->FindWindow(id), wxRadioButton); radio && radio->GetValue())
        *m_checked = id;
    *m_panelHFov = m_lens->GetHFovField()->GetValue();
    *m_panelType = m_lens->GetTypeChoice()->GetSelection();
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    dialog->ProcessWindowEvent(ok);
    return dialog->GetReturnCode();
  }

 private:
  LensSettingPnl* m_lens;
  int* m_checked;
  wxString* m_panelHFov;
  int* m_panelType;
};

// A phone's photos (stored landscape, shown portrait by orientation 6, a 35 mm equivalent of
// 26 mm) are taken without the lens question, at the angle across their shown width. A set
// that tells nothing is asked about, with what its picture suggests proposed and nothing of
// the set before in the lens panel.
TEST_F(SourcePageTest, PhonePhotosNeedNoLensAnswerAndANewSetShowsNothingOfTheLast) {
  std::vector<fs::path> phone;
  for (int i = 0; i < 2; ++i) {
    const fs::path file = gui_test::DataHome() / ("phone" + std::to_string(i) + ".jpg");
    wxImage picture;
    ASSERT_TRUE(picture.LoadFile(wxString::FromUTF8((kGrid6 / ("view0" + std::to_string(i) + ".png")).string())));
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
    phone_exif::write(file.string(), 26);
    phone.push_back(file);
  }
  LensSettingPnl* lens = page->GetLensSettingPnl();
  {
    gui_test::FileDialogAnswers answers({Paths(phone)});
    bool asked = false;
    LensTypeDetector::SetImageTypeQuestion([&](wxWindow*, const wxString&, int&, double&, double&) { return asked = true; });
    ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return CreateEnabled(); }, std::chrono::seconds(60)));
    LensTypeDetector::SetImageTypeQuestion(&ImageTypeDlg::Ask);
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(wxSize(600, 800), wxSize(g_lmqData->GetFirstImage()->getWidth(), g_lmqData->GetFirstImage()->getHeight()));
  EXPECT_EQ("54.9", lens->GetHFovField()->GetValue());
  EXPECT_EQ(3, lens->GetTypeChoice()->GetSelection()) << "Wide-angle/ Normal";

  // A circular fisheye's picture without EXIF data.
  const fs::path disc = gui_test::DataHome() / "disc.png";
  {
    wxImage picture(400, 300);
    picture.SetRGB(wxRect(0, 0, 400, 300), 0, 0, 0);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (std::hypot(x - 200.0, y - 150.0) < 140) picture.SetRGB(x, y, 200, 190, 180);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(disc.string()), wxBITMAP_TYPE_PNG));
  }
  struct Case {
    const char* name;
    wxArrayString files;
    int proposed;  // the radio button checked when the dialog opens
  } cases[] = {
      {"plain photos", Paths({kGrid6 / "view00.png", kGrid6 / "view01.png"}), 6801},
      {"a fisheye's circle", Paths({disc}), 6799},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::FileDialogAnswers answers({c.files});
    int checked = 0, panelType = 0;
    wxString panelHFov = "unseen";
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
          ASSERT_TRUE(gui_test::PumpUntil([&] { return checked != 0 && CreateEnabled(); },
                                          std::chrono::seconds(60)));
        },
        ProposalSeen(lens, &checked, &panelHFov, &panelType));
    EXPECT_EQ(c.proposed, checked);
    EXPECT_EQ("", panelHFov);
    EXPECT_EQ(wxNOT_FOUND, panelType);
  }
}

TEST_F(SourcePageTest, CancelHalfWayKeepsWhatWasLoaded) {
  LoadImageTask::s_delayMs = 800;
  gui_test::FileDialogAnswers answers({Grid6()});
  bool asked = false;
  LensTypeDetector::SetImageTypeQuestion([&](wxWindow*, const wxString&, int&, double&, double&) { return asked = true; });
  ASSERT_TRUE(gui_test::SendToolCommand(frame->GetToolBar(), ID_LOAD_IMAGES));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return view->GetCount() >= 2; }, std::chrono::seconds(10)));
  wxProgressDialog* dialog = frame->GetProgressDialog();
  ASSERT_NE(nullptr, dialog);
  // The button's own event: a pointer click through the X server can miss under load.
  wxWindow* cancel = dialog->FindWindow(wxID_CANCEL);
  ASSERT_NE(nullptr, cancel);
  wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
  press.SetEventObject(cancel);
  cancel->GetEventHandler()->ProcessEvent(press);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return frame->GetProgressDialog() == nullptr; }));
  gui_test::Pump(std::chrono::milliseconds(1500));
  const int loaded = view->GetCount();
  EXPECT_GE(loaded, 2);
  EXPECT_LT(loaded, 6);
  EXPECT_EQ(static_cast<size_t>(loaded), g_lmqData->ImageCount());
  EXPECT_FALSE(asked) << "no lens detection after a cancel";
  EXPECT_FALSE(CreateEnabled());
  LensTypeDetector::SetImageTypeQuestion(&ImageTypeDlg::Ask);
}

TEST_F(SourcePageTest, CounterclockwiseTurnsPictureAndPointTogether) {
  const fs::path fixture = gui_test::DataHome() / "corner.png";
  wxImage picture(40, 20);
  picture.SetRGB(wxRect(0, 0, 40, 20), 0, 0, 255);
  picture.SetRGB(39, 0, 255, 0, 0);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(fixture.string()), wxBITMAP_TYPE_PNG));
  Load(Paths({fixture}), 1);
  g_lmqData->AddControlPoint(ZerivBase::ControlPoint(0, 39, 0, 0, 39, 0));

  wxThumbOperateEvent turn(2724, THUMB_OP_ROTATE_CCW);
  wxPostEvent(page, turn);
  gui_test::Pump(std::chrono::milliseconds(300));

  OriginalImage* image = g_lmqData->GetFirstImage();
  ASSERT_EQ(20, image->getWidth());
  ASSERT_EQ(40, image->getHeight());
  std::shared_ptr<wxImage> turned = image->getImage();
  EXPECT_EQ(255, turned->GetRed(0, 0));
  const ZerivBase::ControlPoint cp = g_lmqData->GetControlPoints().at(0);
  EXPECT_NEAR(0, cp.x1, 1.5);  // the point rotation works on pixel corners
  EXPECT_NEAR(0, cp.y1, 1.5);  // the point rotation works on pixel corners
  const wxImage& thumb = view->GetItem(0)->image;
  EXPECT_LT(thumb.GetWidth(), thumb.GetHeight());
  EXPECT_EQ(255, thumb.GetRed(0, 0));
  std::shared_ptr<wxImage> shown = page->GetCropViewPnl()->GetCanvas()->GetImage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(wxSize(20, 40), shown->GetSize());
  EXPECT_EQ(255, shown->GetRed(0, 0));
  gui_test::SaveScreenshot(frame, "source-page-rotated");
}

// Phone photos: a portrait stored on its side with EXIF orientation 6 beside one stored
// upright. Both are portraits of the same size; the page shows them upright and the lens
// angle belongs to the narrow side, the width.
TEST_F(SourcePageTest, PhotosStoredOnTheirSideAreShownUpright) {
  const fs::path sideways = gui_test::DataHome() / "phone-sideways.jpg";
  const fs::path upright = gui_test::DataHome() / "phone-upright.jpg";
  wxImage stored(400, 300);
  stored.SetRGB(wxRect(0, 0, 400, 300), 0, 0, 255);
  stored.SetRGB(wxRect(0, 0, 40, 40), 255, 0, 0);  // the stored top left: upright top right
  ASSERT_TRUE(stored.SaveFile(wxString::FromUTF8(sideways.string()), wxBITMAP_TYPE_JPEG));
  {
    Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(sideways.string());
    file->readMetadata();
    file->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(6);
    file->writeMetadata();
  }
  ASSERT_TRUE(stored.Rotate90(true).SaveFile(wxString::FromUTF8(upright.string()), wxBITMAP_TYPE_JPEG));
  Load(Paths({sideways, upright}), 2);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(g_lmqData->AllImagesSameSize());
  EXPECT_EQ("50.0", page->GetLensSettingPnl()->GetHFovField()->GetValue());

  auto redAt = [](const wxImage& picture, int x, int y) {
    return picture.GetRed(x, y) > 200 && picture.GetBlue(x, y) < 80;
  };
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    OriginalImage* image = g_lmqData->FindImage(view->GetItem(index)->fileName);
    ASSERT_TRUE(image);
    EXPECT_EQ(300, image->getWidth());
    EXPECT_EQ(400, image->getHeight());
    const wxImage& thumb = view->GetItem(index)->image;
    EXPECT_LT(thumb.GetWidth(), thumb.GetHeight());
    EXPECT_TRUE(redAt(thumb, thumb.GetWidth() - 2, 1));
    EXPECT_FALSE(redAt(thumb, 1, 1));
  }
  // The last one loaded is in the crop view; a click shows the sideways one there.
  view->ClickItem(0, false, false);
  gui_test::Pump(std::chrono::milliseconds(300));
  std::shared_ptr<wxImage> shown = page->GetCropViewPnl()->GetCanvas()->GetImage();
  ASSERT_TRUE(shown);
  EXPECT_EQ(wxSize(300, 400), shown->GetSize());
  EXPECT_TRUE(redAt(*shown, 290, 5));
  gui_test::SaveScreenshot(frame, "source-page-phone-photos");

  // The rotate buttons go on from the upright picture: counter-clockwise gives it as stored.
  wxThumbOperateEvent turn(2724, THUMB_OP_ROTATE_CCW);
  wxPostEvent(page, turn);
  gui_test::Pump(std::chrono::milliseconds(300));
  OriginalImage* first = g_lmqData->FindImage(view->GetItem(0)->fileName);
  EXPECT_EQ(400, first->getWidth());
  EXPECT_TRUE(redAt(*first->getImage(), 5, 5));
  EXPECT_EQ(0, first->getRotationAngle());
}

TEST_F(SourcePageTest, ImportingAPanoramaShowsTheLastPage) {
  const fs::path pano = gui_test::DataHome() / "pano.jpg";
  wxImage picture(4000, 2000);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(pano.string()), wxBITMAP_TYPE_JPEG));
  gui_test::FileDialogAnswers answers({Paths({pano})});
  ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return frame->GetNotebook()->GetSelection() == 2; }));
  wxToolBar* tools = frame->GetToolBar();
  EXPECT_FALSE(tools->GetToolEnabled(ID_CREATE_PANORAMA));
  EXPECT_TRUE(tools->GetToolEnabled(ID_SAVE_PANO));
  EXPECT_TRUE(tools->GetToolEnabled(ID_PUBLISH));
  gui_test::SaveScreenshot(frame, "import-pano");
}

}  // namespace
