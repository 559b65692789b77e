// The publish dialog and the frame's Publish steps as the user meets them: settings shown,
// limits clicked in the preview, the values handed back, refusals, cancelling, publishing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "app/CVelmoraFrame.h"
#include "settings/PublishConf.h"
#include "shell/ProgressThrdExt.h"
#include "shell/SafeFileWrite.h"
#include "shell/Task.h"
#include "shell/UiNotifier.h"
#include "ui/CPublishDlg.h"
#include "publish/CPublishThread.h"
#include "publish/TourFolders.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/FlatBitmapButton.h"
#include "ui/viewer/SphereTilePlan.h"
#include "ui/viewer/panoInteractiveCanvas.h"

namespace fs = std::filesystem;

namespace {

// A 2:1 panorama of coloured bands, so that any view of it shows several colours.
void WritePanorama(const fs::path& path) {
  // The bands stay inside a byte over the whole image: red runs from 40 to 40 + 15 * 13 = 235,
  // green from 60 to 60 + 7 * 20 = 200, and blue falls from 200 to 200 - 7 * 20 = 60. A larger
  // image or step could wrap round.
  wxImage image(512, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 512; ++x)
      image.SetRGB(x, y, static_cast<unsigned char>(40 + (x / 32) * 13),
                   static_cast<unsigned char>(60 + (y / 32) * 20),
                   static_cast<unsigned char>(200 - (x / 64) * 20));
  ASSERT_TRUE(image.SaveFile(path.string(), wxBITMAP_TYPE_PNG));
}

// Answers a message box and keeps what it asked and its style.
class Answer : public wxExpectModalBase<wxMessageDialog> {
 public:
  // Binds to the caller's variables, which must outlive the expectation. Because the members are
  // references, the const OnInvoked can still write through them.
  Answer(int answer, wxString& asked, long& style)
      : m_answer(answer), m_asked(asked), m_style(style) {}

 protected:
  // Runs in place of showing the box. The returned id is what the code that raised the box gets
  // from its ShowModal.
  int OnInvoked(wxMessageDialog* dialog) const override {
    m_asked = dialog->GetMessage();
    m_style = dialog->GetMessageDialogStyle();
    return m_answer;
  }

 private:
  int m_answer;
  wxString& m_asked;
  long& m_style;
};

// Gives each test a fresh folder with a panorama and a sound file, and a filled conf. A test may
// change conf before Open, which copies it into the dialog.
class PublishDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = gui_test::DataHome() / "publish-dialog";
    // The folder has the same name for every test, so tours or files left by an earlier one must
    // go before this one starts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    pano = dir / "pano.png";
    WritePanorama(pano);
    sound = dir / "music.mp3";
    std::ofstream(sound) << "ID3";
    // The two kinds start with opposite values, so a dialog that swapped their check boxes would
    // be noticed.
    conf.PublishFlash = false;
    conf.PublishHtml5 = true;
    conf.SoundFn = sound.string();
    conf.Sound2Flash = true;
    conf.Sound2Html5 = true;
    conf.ViewWidth = 800;
    conf.ViewHeight = 600;
    conf.PublishName = "Harbour";
    conf.PublishDir = (dir / "out").string();
    conf.PanoFileName = pano.string();
    conf.PanoType = 1;
  }
  void TearDown() override {
    // Stays null in tests that never call Open, such as those where the frame creates the dialog
    // itself.
    if (dialog) gui_test::DestroyWindowAndWait(dialog);
  }

  // Shown without a modal loop, as the gallery does; the buttons act the same.
  CPublishDlg* Open() {
    // conf is assigned after construction and before Show, so the controls cannot have been filled
    // from it by the constructor.
    dialog = new CPublishDlg(nullptr, CPublishDlg::ID_PUBLISH_DIALOG, "Publish");
    dialog->conf = conf;
    dialog->Show();
    EXPECT_TRUE(gui_test::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
    // ALargePanoramaOpensAtOnce subtracts this same 300 ms from its timing, so the two numbers
    // must change together.
    gui_test::Pump(std::chrono::milliseconds(300));
    return dialog;
  }
  // A failed ASSERT here leaves only Press, not the calling test, which goes on with its own
  // checks.
  void Press(int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(gui_test::Click(button)) << id;
    gui_test::Pump(std::chrono::milliseconds(100));
  }
  void Shot(const char* name) { EXPECT_FALSE(gui_test::SaveScreenshot(dialog, name).empty()); }

  fs::path dir, pano, sound;
  PublishConf conf;
  // Set by Open and destroyed in TearDown, so a test must not delete it.
  CPublishDlg* dialog = nullptr;
};

TEST_F(PublishDialogTest, ShowsTheSettingsAndThePanorama) {
  Open();
  EXPECT_FALSE(dialog->flashCheck->GetValue());
  EXPECT_TRUE(dialog->html5Check->GetValue());
  EXPECT_TRUE(dialog->soundToFlashCheck->GetValue());
  EXPECT_EQ(dialog->soundText->GetValue(), conf.SoundFn);
  EXPECT_EQ(dialog->widthText->GetValue(), "800");
  EXPECT_EQ(dialog->heightText->GetValue(), "600");
  EXPECT_EQ(dialog->nameText->GetValue(), "Harbour");
  EXPECT_EQ(dialog->dirText->GetValue(), conf.PublishDir);
  // Nothing of the dialog is clipped at its size.
  const wxSize least = dialog->GetSizer()->GetMinSize();
  // The sizer's minimum is the room all controls need together, so a client area at least that
  // large cuts none of them off.
  EXPECT_GE(dialog->GetClientSize().x, least.x);
  EXPECT_GE(dialog->GetClientSize().y, least.y);
  const fs::path shot = gui_test::SaveScreenshot(dialog->preview, "publish_dialog_preview");
  // Stops here on failure, since the picture is then loaded from this path.
  ASSERT_FALSE(shot.empty());
  wxImage picture(shot.string());
  ASSERT_TRUE(picture.IsOk());
  // A blank preview has a single colour and a plain frame adds few, while the panorama's bands
  // give many more than four.
  EXPECT_GT(gui_test::CountColours(picture), 4) << "the preview shows no panorama";
  Shot("publish_dialog_settings");
  // A title bar with its close box: under GTK a simple border would leave the dialog bare.
  EXPECT_TRUE(dialog->HasFlag(wxCAPTION));
  EXPECT_TRUE(dialog->HasFlag(wxCLOSE_BOX));
  // The default border style has no bits set, so zero under the mask means that no explicit border
  // was asked for.
  EXPECT_EQ(dialog->GetWindowStyleFlag() & wxBORDER_MASK, 0) << "an undecorated dialog";
  // The unlabeled limit buttons say what they set.
  EXPECT_EQ(dialog->centerLeftButton->GetToolTipText(), "Center Left");
  EXPECT_EQ(dialog->centerDownButton->GetToolTipText(), "Center Down");
}

// A panorama of 8000 x 4000: the preview is made from a reduced read, so the dialog opens at
// once and the preview holds no more textures than a 2000-pixel picture needs.
TEST_F(PublishDialogTest, ALargePanoramaOpensAtOnce) {
  const fs::path large = dir / "large.jpg";
  wxImage picture(8000, 4000);
  // Draws 80 stripes, each 50 pixels wide with a black gap of 50 after it, over the full height.
  for (int x = 0; x < 8000; x += 100) picture.SetRGB(wxRect(x, 0, 50, 4000), 200, 80, 40);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(large.string()), wxBITMAP_TYPE_JPEG));
  conf.PanoFileName = large.string();
  const auto start = std::chrono::steady_clock::now();
  Open();
  // Takes off the fixed wait inside Open, which is no part of the opening. The time is only
  // printed, never checked, so a slow machine does not fail the test.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start -
                                                       std::chrono::milliseconds(300))
                             .count();
  std::printf("the publish dialog opened on an 8000 x 4000 panorama in %.2f s\n", seconds);
  ASSERT_TRUE(dialog->preview->HasTextures());
  EXPECT_EQ(1, dialog->preview->GetKind());
  // 2000 x 1000 is a quarter of the panorama in each direction, so a sixteenth of its pixels. The
  // plan uses the preview's own texture size, so the bound fits whatever the graphics driver
  // allows.
  const auto reduced = PlanSphereTiles(2000, 1000, dialog->preview->GetTextureSize());
  ASSERT_TRUE(reduced);
  EXPECT_LE(dialog->preview->GetTextureCount(), reduced->TextureCount());
}

// A panorama cut short, or one whose header claims a picture too large for the memory there
// is, leaves the preview empty, and the user is told why; the dialog still works.
TEST_F(PublishDialogTest, APanoramaThatCannotBeReadLeavesThePreviewEmptyAndSaysWhy) {
  const fs::path whole = dir / "whole.jpg";
  wxImage picture(1200, 600);
  picture.SetRGB(wxRect(0, 0, 600, 600), 200, 80, 40);
  ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(whole.string()), wxBITMAP_TYPE_JPEG));
  std::string bytes;
  {
    // The inner block closes the stream once the bytes are read. Binary mode keeps the JPEG data
    // unchanged.
    std::ifstream in(whole, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const fs::path cut = dir / "cut.jpg";
  // Half the bytes keep the start of the file, with its signature, but lose the later image data.
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::vector<std::string> told;
  // The sink writes to the local vector, so the earlier sink is put back right after Open and
  // before any ASSERT could leave the test. Otherwise a later message would reach a vector that no
  // longer exists.
  const auto previous = UiNotifier::SetSink([&](const std::string& message) { told.push_back(message); });
  conf.PanoFileName = cut.string();
  Open();
  UiNotifier::SetSink(previous);
  EXPECT_FALSE(dialog->preview->HasTextures());
  // Exactly one message is expected. The ASSERT also guards the index into told below.
  ASSERT_EQ(1u, told.size());
  EXPECT_NE(std::string::npos, told[0].find(cut.string() + " is cut short")) << told[0];
  EXPECT_EQ(dialog->GetSettings().FovInit, 80) << "the limits keep their defaults";
}

TEST_F(PublishDialogTest, UneditedAndResetLimits) {
  Open();
  struct Expect {
    double min, init, max;
  };
  PublishConf got = dialog->GetSettings();
  // These are the values of a dialog in which no limit was touched. Reset gives a different field
  // of view, 30, 90 and 150 instead of 20, 80 and 140, so the two sets are checked apart.
  const Expect pan{-180, 0, 180}, tilt{-90, 0, 90}, fov{20, 80, 140};
  EXPECT_EQ(got.PanMin, pan.min);
  EXPECT_EQ(got.PanInit, pan.init);
  EXPECT_EQ(got.PanMax, pan.max);
  EXPECT_EQ(got.TiltMin, tilt.min);
  EXPECT_EQ(got.TiltInit, tilt.init);
  EXPECT_EQ(got.TiltMax, tilt.max);
  EXPECT_EQ(got.FovMin, fov.min);
  EXPECT_EQ(got.FovInit, fov.init);
  EXPECT_EQ(got.FovMax, fov.max);
  Press(CPublishDlg::ID_LIMIT_RESET);
  got = dialog->GetSettings();
  EXPECT_EQ(got.PanMin, -180);
  EXPECT_EQ(got.PanInit, 0);
  EXPECT_EQ(got.PanMax, 180);
  EXPECT_EQ(got.TiltMin, -90);
  EXPECT_EQ(got.TiltMax, 90);
  EXPECT_EQ(got.FovMin, 30);
  EXPECT_EQ(got.FovInit, 90);
  EXPECT_EQ(got.FovMax, 150);
  Shot("publish_dialog_reset");
}

TEST_F(PublishDialogTest, PanLimitsClickedInThePreview) {
  Open();
  const wxSize size = dialog->preview->GetClientSize();
  const wxPoint centre(size.x / 2, size.y / 2);
  Press(CPublishDlg::ID_CENTER_LEFT);
  // Pressing a limit button only arms the preview. The next click in it sets the limit and brings
  // the mode back to -1.
  EXPECT_EQ(dialog->preview->GetLimitMode(), 0);
  ASSERT_TRUE(gui_test::ClickAt(dialog->preview, centre));
  gui_test::Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(dialog->preview->GetLimitMode(), -1);
  Press(CPublishDlg::ID_CENTER_RIGHT);
  // A quarter of the width right of the centre must give a pan above zero. Only the sign is
  // checked below, not the angle.
  ASSERT_TRUE(gui_test::ClickAt(dialog->preview, centre + wxPoint(size.x / 4, 0)));
  gui_test::Pump(std::chrono::milliseconds(100));
  const PublishConf got = dialog->GetSettings();
  // The centre of the view looks at pan 0. The tolerance of one degree covers the half pixel that
  // integer division may drop.
  EXPECT_NEAR(got.PanMin, 0, 1.0);
  EXPECT_GT(got.PanMax, 0);
  // The starting pan is not clicked here but derived as the middle of the two limits.
  EXPECT_NEAR(got.PanInit, (got.PanMin + got.PanMax) / 2, 1e-9);
  Shot("publish_dialog_pan_limits");

  // A window across the seam is centred on it.
  dialog->preview->m_limits.pan.minimum = 170;
  dialog->preview->m_limits.pan.maximum = -170;
  // From 170 over the seam to -170 is a window of 20 degrees. The plain mean of the two numbers
  // would be 0, which looks the opposite way; the middle of the window is 180, given as -180.
  EXPECT_EQ(dialog->GetSettings().PanInit, -180);
}

TEST_F(PublishDialogTest, SoundFlagsAndSizesAsTyped) {
  Open();
  // The check box governs only the Flash flag: clearing it leaves Html5 true. A path that is empty
  // or names no existing file clears both flags, even with the box ticked.
  struct Case {
    const char* soundPath;  // relative to the fixture folder; empty: none
    bool apply;
    bool wantFlash, wantHtml5;
  } cases[] = {
      {"music.mp3", true, true, true},
      {"music.mp3", false, false, true},
      {"missing.mp3", true, false, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    // Set again for each case, so that no case depends on what the one before left in the dialog's
    // conf.
    dialog->conf.Sound2Html5 = true;
    // An empty path is passed on as empty text. Joining it to dir would name the folder itself,
    // which does exist.
    dialog->soundText->SetValue(*c.soundPath ? (dir / c.soundPath).string() : std::string());
    dialog->soundToFlashCheck->SetValue(c.apply);
    const PublishConf got = dialog->GetSettings();
    EXPECT_EQ(got.Sound2Flash, c.wantFlash) << c.soundPath << " " << c.apply;
    EXPECT_EQ(got.Sound2Html5, c.wantHtml5) << c.soundPath << " " << c.apply;
  }
  // Leading digits count and the rest is dropped, so "800px" gives 800, and a leading space is
  // skipped. Text without a number and negative values give 0, and a value too large for an int is
  // held at 2147483647.
  struct Size {
    const char* text;
    int value;
  } sizes[] = {{"800px", 800}, {"abc", 0}, {"", 0}, {" 1024", 1024}, {"-5", 0},
               {"99999999999", 2147483647}};
  for (const Size& s : sizes) {
    dialog->widthText->SetValue(s.text);
    dialog->heightText->SetValue(s.text);
    const PublishConf got = dialog->GetSettings();
    EXPECT_EQ(got.ViewWidth, s.value) << s.text;
    EXPECT_EQ(got.ViewHeight, s.value) << s.text;
  }
}

TEST_F(PublishDialogTest, RefusesANameOrFolderThatPutsTheTourElsewhere) {
  Open();
  // The first four cases have a bad name with a good folder, the last a good name with an empty
  // folder. The focus must then land on the field at fault.
  struct Case {
    const char* name;
    bool emptyDir;
    int focused;
  } cases[] = {{"", false, CPublishDlg::ID_NAME_TEXT},
               {"a/b", false, CPublishDlg::ID_NAME_TEXT},
               {"..", false, CPublishDlg::ID_NAME_TEXT},
               {"a name of 241 bytes", false, CPublishDlg::ID_NAME_TEXT},
               {"Harbour", true, CPublishDlg::ID_DIR_TEXT}};
  for (const Case& c : cases) {
    // Its files, with their suffixes and temporaries, would pass the system's 255 bytes.
    const bool tooLong = std::string(c.name) == "a name of 241 bytes";
    // The label in the table stands for 241 letters, which leave only 14 of the 255 bytes for
    // whatever is added to the name.
    dialog->nameText->SetValue(tooLong ? wxString(std::string(241, 'n')) : wxString(c.name));
    dialog->dirText->SetValue(c.emptyDir ? "" : conf.PublishDir);
    // Clears the code before each press, so that the check below sees only what this round did.
    dialog->SetReturnCode(0);
    // Fails if pressing OK raises no message box; the box itself is answered with OK without being
    // shown.
    wxTEST_DIALOG(Press(wxID_OK), wxExpectModal<wxMessageDialog>(wxID_OK).Describe(c.name));
    EXPECT_TRUE(dialog->IsShown()) << c.name;
    EXPECT_NE(dialog->GetReturnCode(), wxID_OK) << c.name;
    // Lets pending focus events be handled before the focused window is read.
    gui_test::Pump(std::chrono::milliseconds(100));
    wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && focus->GetId() == c.focused) << c.name;
  }
  Shot("publish_dialog_refused");
}

// Ends a modal loop that a broken test would leave running.
class ModalGuard : public wxTimer {
 public:
  // Fires once after 20 seconds. It keeps a plain pointer, so it must be declared after the dialog
  // on the stack or end before it; its destructor stops the timer.
  explicit ModalGuard(wxDialog* d) : m_dialog(d) { StartOnce(20000); }
  void Notify() override {
    // EndModal is valid only while the modal loop runs. The code -1 differs from wxID_CANCEL and
    // wxID_OK, so a stuck dialog shows up as a failure and not as a hang.
    if (m_dialog->IsModal()) m_dialog->EndModal(-1);
  }

 private:
  wxDialog* m_dialog;
};

TEST_F(PublishDialogTest, CancelEscapeAndCloseBoxGiveNothingBack) {
  enum How { kCancel, kEscape, kCloseBox };
  for (How how : {kCancel, kEscape, kCloseBox}) {
    CPublishDlg modal(nullptr, CPublishDlg::ID_PUBLISH_DIALOG, "Publish");
    modal.conf = conf;
    ModalGuard guard(&modal);
    // ShowModal blocks, so the user's action is queued first and runs inside the modal loop.
    wxTheApp->CallAfter([&] {
      gui_test::PumpUntil([&] { return modal.IsShownOnScreen(); });
      gui_test::Pump(std::chrono::milliseconds(200));
      if (how == kCancel) {
        gui_test::Click(modal.FindWindow(wxID_CANCEL));
      } else if (how == kEscape) {
        // The key goes to the focused window, so this tries Escape from within a text field, where
        // the user may well be typing.
        modal.nameText->SetFocus();
        gui_test::Pump(std::chrono::milliseconds(100));
        wxUIActionSimulator().Char(WXK_ESCAPE);
      } else {
        modal.Close();
      }
    });
    EXPECT_EQ(modal.ShowModal(), wxID_CANCEL) << how;
  }
}

// The frame's steps: the dialog over the settings holder, then the thread, the progress
// dialog that its end closes, and the tour folder opened.
class FramePublishTest : public PublishDialogTest {
 protected:
  void SetUp() override {
    PublishDialogTest::SetUp();
    frame = gui_test::CreateMainFrame();
  }
  void TearDown() override {
    // The frame goes before the base class destroys its own dialog, the reverse of the order in
    // SetUp.
    if (frame) gui_test::DestroyWindowAndWait(frame);
    PublishDialogTest::TearDown();
  }
  // Runs StartPublishing; act gets the open dialog and ends it.
  void Publish(const std::function<void(CPublishDlg*)>& act) {
    // StartPublishing blocks in the dialog's modal loop, so the callback must be queued before it.
    // That blocking also keeps act and the captured locals alive while the callback runs.
    wxTheApp->CallAfter([&] {
      CPublishDlg* open = nullptr;
      gui_test::PumpUntil([&] {
        // The frame creates the dialog itself, so it is looked up by its id until it is on screen.
        open = wxDynamicCast(wxWindow::FindWindowById(CPublishDlg::ID_PUBLISH_DIALOG),
                             CPublishDlg);
        return open && open->IsShownOnScreen();
      });
      // Leaves only the callback on failure, not the test that called Publish.
      ASSERT_NE(open, nullptr);
      // Lives as long as this callback, so it covers an act that hangs, but not a dialog still
      // open after act returns.
      ModalGuard guard(open);
      gui_test::Pump(std::chrono::milliseconds(200));
      EXPECT_EQ(open->conf.PanoFileName, pano.string());
      EXPECT_EQ(open->GetSize(), wxSize(580, 600));
      gui_test::SaveScreenshot(open, "publish_frame_dialog");
      act(open);
    });
    frame->StartPublishing(pano.string(), 1);
  }
  CVelmoraFrame* frame = nullptr;
};

TEST_F(FramePublishTest, CancelPublishesNothing) {
  gui_test::DesktopRecorder desktop;
  Publish([](CPublishDlg* open) { gui_test::Click(open->FindWindow(wxID_CANCEL)); });
  EXPECT_EQ(frame->GetProgressDialog(), nullptr);
  EXPECT_EQ(CPublishThread::LiveCount(), 0);
  // Gives work that was wrongly started time to show itself before the folder list is checked.
  gui_test::Pump(std::chrono::milliseconds(300));
  EXPECT_TRUE(desktop.folders.empty());
  // The panorama's path is stored in the settings even when the dialog is cancelled.
  EXPECT_EQ(frame->GetConfig().m_publishConf.PanoFileName, pano.string());
}

// A tour replaces its index page and the folders of its kinds: one whose folder holds the
// panorama it is made from would lose it on the way. Refused, naming both, nothing begun.
TEST_F(FramePublishTest, ATourThatWouldReplaceItsOwnPanoramaIsRefused) {
  // This is the folder that the Html5 part of a tour named Quay under tours would take, so
  // publishing there would replace the panorama's own folder.
  const fs::path inside = dir / "tours" / "Quay" / "Html5" / "pano.jpg";
  fs::create_directories(inside.parent_path());
  fs::copy_file(pano, inside);
  const std::string before = ReadWholeFile(inside);
  wxString shown;
  // The expectations are met in this order: the publish dialog is filled and accepted, then the
  // refusal appears as a message box. A box that does not come, or one too many, fails the test.
  wxTEST_DIALOG(frame->StartPublishing(inside.string(), 1),
                frame_test::Answer<CPublishDlg>([&](CPublishDlg* open) {
                  open->html5Check->SetValue(true);
                  open->nameText->SetValue("Quay");
                  open->dirText->SetValue((dir / "tours").string());
                  return wxID_OK;
                }),
                frame_test::Answer<wxMessageDialog>([&](wxMessageDialog* box) {
                  shown = box->GetMessage();
                  return wxID_OK;
                }));
  EXPECT_TRUE(shown.Contains(inside.string())) << shown;
  EXPECT_TRUE(shown.Contains((dir / "tours" / "Quay" / "Html5").string())) << shown;
  EXPECT_EQ(frame->GetProgressDialog(), nullptr);
  EXPECT_EQ(CPublishThread::LiveCount(), 0);
  EXPECT_EQ(before, ReadWholeFile(inside));
}

TEST_F(FramePublishTest, OkPublishesTheFileAndOpensTheTourFolder) {
  // Must exist before publishing starts, so that the opening of the tour folder is recorded.
  gui_test::DesktopRecorder desktop;
  const fs::path out = dir / "tours";
  Publish([&](CPublishDlg* open) {
    open->flashCheck->SetValue(true);
    open->html5Check->SetValue(true);
    open->nameText->SetValue("Quay");
    open->dirText->SetValue(out.string());
    open->widthText->SetValue("720");
    gui_test::Click(open->FindWindow(wxID_OK));
  });
  // Checked before any further pumping, so the worker's final message cannot have replaced this
  // text yet.
  EXPECT_EQ("Publishing ...", frame->GetStatusBar()->GetStatusText(0));
  // The opened folder marks the end of the work. The progress dialog and the thread may go a
  // little later, so both are waited for separately below.
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); },
                                  std::chrono::seconds(60)));
  EXPECT_EQ("Published the tour in " + (out / "Quay").string(),
            frame->GetStatusBar()->GetStatusText(0));
  // Compares the folders themselves, so a different spelling of the same path still passes.
  EXPECT_TRUE(fs::equivalent(desktop.folders.front().utf8_string(), out / "Quay"));
  EXPECT_TRUE(fs::exists(out / "Quay" / "index.html"));
  EXPECT_TRUE(fs::exists(out / "Quay" / "Flash" / "scene" / "Quay.jpg"));
  EXPECT_TRUE(fs::exists(out / "Quay" / "Html5"));
  EXPECT_TRUE(gui_test::PumpUntil([&] { return frame->GetProgressDialog() == nullptr; }));
  EXPECT_TRUE(gui_test::PumpUntil([&] { return CPublishThread::LiveCount() == 0; }));
  // What was typed in the dialog is kept by the frame, while the panorama's path and kind come
  // from the arguments of StartPublishing.
  const PublishConf& held = frame->GetConfig().m_publishConf;
  EXPECT_EQ(held.PublishName, "Quay");
  EXPECT_EQ(held.PublishDir, out.string());
  EXPECT_EQ(held.ViewWidth, 720);
  EXPECT_EQ(held.PanoFileName, pano.string());
  EXPECT_EQ(held.PanoType, 1);
  gui_test::SaveScreenshot(frame, "publish_frame_done");
}

// Every file under dir with its bytes, by its path inside dir.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Folders are left out, so an empty one makes no difference when two results are compared.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), dir).string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

TEST_F(FramePublishTest, RepublishingAsksAndNoKeepsTheEarlierTour) {
  const fs::path out = dir / "tours";
  auto fill = [&](CPublishDlg* open) {
    open->flashCheck->SetValue(true);
    open->html5Check->SetValue(true);
    open->nameText->SetValue("Quay");
    open->dirText->SetValue(out.string());
  };
  // Handles the button event before returning, so the question it raises comes up while the
  // expectation of wxTEST_DIALOG is in force.
  auto pressPublish = [](CPublishDlg* open) {
    wxWindow* button = open->FindWindow(wxID_OK);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(press);
  };
  // Waits for the folder first and then for the dialog and the thread to be gone, so that the
  // files can be read with no worker still writing them.
  auto published = [&](gui_test::DesktopRecorder& desktop) {
    return gui_test::PumpUntil([&] { return !desktop.folders.empty(); },
                               std::chrono::seconds(60)) &&
           gui_test::PumpUntil([&] {
             return !frame->GetProgressDialog() && CPublishThread::LiveCount() == 0;
           });
  };
  {
    // The first tour has its own recorder, so its opened folder cannot satisfy the waits of the
    // later rounds.
    gui_test::DesktopRecorder desktop;
    Publish([&](CPublishDlg* open) {
      fill(open);
      gui_test::Click(open->FindWindow(wxID_OK));
    });
    ASSERT_TRUE(published(desktop));
  }
  // The user's own file in the tour folder is no part of the tour.
  std::ofstream(out / "Quay" / "notes.txt") << "the user's own notes";
  const auto before = FilesIn(out / "Quay");
  ASSERT_TRUE(before.count("index.html") && before.count("Flash/Quay.html"));

  // No must come first: it is compared with the untouched first tour, which Yes then replaces.
  struct Case {
    int answer;
    bool replaced;
  } cases[] = {{wxID_NO, false}, {wxID_YES, true}};
  // A panorama of other colours, so that a replaced tour differs from the first one.
  wxImage other(512, 256);
  other.SetRGB(wxRect(0, 0, 512, 256), 250, 20, 20);
  // Overwrites the same file, so both rounds publish from the same path but with different pixels.
  ASSERT_TRUE(other.SaveFile(pano.string(), wxBITMAP_TYPE_PNG));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == wxID_NO ? "No" : "Yes");
    gui_test::DesktopRecorder desktop;
    wxString asked;
    long style = 0;
    bool stayed = false;
    Publish([&](CPublishDlg* open) {
      fill(open);
      wxTEST_DIALOG(pressPublish(open), Answer(c.answer, asked, style));
      gui_test::Pump(std::chrono::milliseconds(200));
      // Read while the callback still runs, because the dialog is gone once Publish returns.
      stayed = open->IsModal() && open->IsShownOnScreen();
      // After No the dialog is still open and must be cancelled here, or StartPublishing would not
      // return. After Yes it has ended by itself.
      if (stayed && !c.replaced) gui_test::Click(open->FindWindow(wxID_CANCEL));
    });
    EXPECT_NE(wxNOT_FOUND, asked.Find((out / "Quay").string())) << asked;
    EXPECT_TRUE(style & wxNO_DEFAULT) << "No, which loses nothing, is the default";
    if (!c.replaced) {
      EXPECT_TRUE(stayed) << "No goes back to the dialog";
      gui_test::Pump(std::chrono::milliseconds(300));
      EXPECT_EQ(CPublishThread::LiveCount(), 0);
      EXPECT_TRUE(desktop.folders.empty());
      // Compares names and bytes together, so an added, lost or changed file fails. EXPECT_TRUE
      // keeps the file contents out of the failure message.
      EXPECT_TRUE(before == FilesIn(out / "Quay")) << "the earlier tour is kept byte for byte";
      continue;
    }
    ASSERT_TRUE(published(desktop));
    EXPECT_EQ("Published the tour in " + (out / "Quay").string(),
              frame->GetStatusBar()->GetStatusText(0));
    const auto after = FilesIn(out / "Quay");
    EXPECT_EQ(after.at("notes.txt"), "the user's own notes");
    // The new panorama is plain red, so an equal scene picture would mean that the old one was
    // kept.
    EXPECT_NE(after.at("Flash/scene/Quay.jpg"), before.at("Flash/scene/Quay.jpg"));
  }
}

// Run by the progress worker after the percentages queued before it: the frame sees the mark
// after it has handled them.
class MarkBehindProgress : public Task {
 public:
  MarkBehindProgress(wxEvtHandler* frame, bool& mark) : m_frame(frame), m_mark(mark) {}
  void Run() override {
    // The lambda captures the caller's bool through this local reference and not the task, so it
    // does not matter whether the task still exists when the frame handles the call. The bool is
    // written on the frame's thread, the one that reads it.
    bool& mark = m_mark;
    m_frame->CallAfter([&mark] { mark = true; });
  }

 private:
  wxEvtHandler* m_frame;
  bool& m_mark;
};

// Holds the publishing thread at the first change of the tour's move into place until the
// test lets it go (or a minute has passed).
std::atomic<bool> g_moveReached{false};
// Both flags are atomic because they pass between the publishing thread and the test's thread: one
// sets g_moveReached, the other g_moveReleased.
std::atomic<bool> g_moveReleased{false};
void HoldTheMove(int step) {
  // Only the first step waits; later ones pass straight through.
  if (step != 0) return;
  g_moveReached = true;
  // The time limit lets the publishing thread go on even if the test never releases it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!g_moveReleased && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The progress window closed while the tour was still being moved in: a user opening the
// folder then found the earlier tour, or none.
TEST_F(FramePublishTest, TheProgressWindowStaysUntilTheTourIsInPlace) {
  const fs::path out = dir / "tours";
  tour_folders::SetMoveStepHook(&HoldTheMove);
  struct Unhook {
    // Runs on every way out, including a failed ASSERT, and before TearDown destroys the frame.
    // The thread is released first, so it is not left waiting for the minute to pass.
    ~Unhook() {
      g_moveReleased = true;
      tour_folders::SetMoveStepHook(nullptr);
    }
  } unhook;
  // Each case publishes under its own name, so no earlier tour is in the way and no question about
  // replacing comes up. The first file of each list is also the one checked for absence while the
  // move is held.
  struct Case {
    const char* name;
    bool flash, html5;
    std::vector<fs::path> files;  // of the tour, inside its folder
  } cases[] = {
      {"Flash", true, false, {"Flash/Flash.html", "Flash/scene/Flash.jpg"}},
      {"Html5", false, true, {"Html5/Html5.html"}},
      {"Both", true, true, {"Flash/scene/Both.jpg", "Html5/Both.html"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui_test::DesktopRecorder desktop;
    // Both flags are reset before publishing. With g_moveReleased still true from the last case,
    // the move would not be held at all.
    g_moveReached = false;
    g_moveReleased = false;
    Publish([&](CPublishDlg* open) {
      open->flashCheck->SetValue(c.flash);
      open->html5Check->SetValue(c.html5);
      open->nameText->SetValue(c.name);
      open->dirText->SetValue(out.string());
      gui_test::Click(open->FindWindow(wxID_OK));
    });
    // Everything is written aside and the move waits. Once every percentage reported so far
    // has reached the window (a mark sent behind them on the same road), the window must be up.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return g_moveReached.load(); }, std::chrono::seconds(120)));
    bool drained = false;
    frame->GetProgressThread()->PostTask(new MarkBehindProgress(frame, drained));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return drained; }, std::chrono::seconds(30)));
    EXPECT_TRUE(frame->GetProgressDialog() && frame->GetProgressDialog()->IsShown())
        << "the window closed before the tour moved in";
    // Nothing may appear under its final name while the move is held.
    EXPECT_FALSE(fs::exists(out / c.name / c.files[0]));

    g_moveReleased = true;
    bool inPlaceWhenClosed = false;
    ASSERT_TRUE(gui_test::PumpUntil(
        [&] {
          // The files are looked up in the same pass that first finds the dialog gone. A check
          // after the wait could come late enough to miss a window that closed too early.
          if (frame->GetProgressDialog()) return false;
          inPlaceWhenClosed = true;
          for (const fs::path& file : c.files) inPlaceWhenClosed &= fs::exists(out / c.name / file);
          return true;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(inPlaceWhenClosed);
    EXPECT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, std::chrono::seconds(30)));
    // The thread must be gone before the next case resets the flags it shares with the hook.
    EXPECT_TRUE(gui_test::PumpUntil([&] { return CPublishThread::LiveCount() == 0; }));
  }
}

}  // namespace
