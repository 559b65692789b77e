// What the real frame tells the user: Create without enough photos, the commands after the
// last photo is removed, a save into a folder that refuses files, a load of nothing readable,
// where a save went, where the open dialogs start, photos a stitch leaves out, and why the
// lens question is asked.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <exiv2/exiv2.hpp>
#include <wx/aui/auibook.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "shell/AppPaths.h"
#include "shell/SafeFileWrite.h"
#include "photos/OriginalImage.h"
#include "photos/PanoImage.h"
#include "shell/UiNotifier.h"
#include "shell/events/wxThumbOperateEvent.h"
#include "app/CVelmoraFrame.h"
#include "app/FrameIds.h"
#include "stitch/LmqData.h"
#include "tests/gui/frame_test_support.h"
#include "tests/gui/harness/GuiHarness.h"
#include "ui/CExportPanoDlg.h"
#include "ui/ImageTypeDlg.h"
#include "ui/StitchImagePanel.h"
#include "ui/ThumbnailView.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kGrid6 = fs::path(VELMORA_TEST_DATA) / "photos" / "grid6";

wxString Utf8(const fs::path& p) { return wxString::FromUTF8(p.string()); }

wxArrayString Paths(const std::vector<fs::path>& list) {
  wxArrayString out;
  for (const fs::path& p : list) out.Add(Utf8(p));
  return out;
}

fs::path View(int i) { return kGrid6 / ("view0" + std::to_string(i) + ".png"); }

using frame_test::Answer;
using frame_test::FillProject;
using NormalLens = frame_test::ChooseImageType;

// The spherical choice of the export dialog, at the given file.
int SaveSphereAs(CExportPanoDlg* d, const fs::path& file) {
  d->GetTypeChoice()->SetSelection(0);
  wxCommandEvent choice(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
  choice.SetInt(0);
  d->GetEventHandler()->ProcessEvent(choice);
  d->GetFileNameField()->SetValue(Utf8(file.filename()));
  d->GetFolderPicker()->SetPath(Utf8(file.parent_path()));
  return wxID_OK;
}

void SavePicture(const wxImage& picture, const fs::path& file) {
  ASSERT_TRUE(picture.SaveFile(Utf8(file), file.extension() == ".png" ? wxBITMAP_TYPE_PNG
                                                                       : wxBITMAP_TYPE_JPEG));
}

class FrameMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = gui_test::CreateMainFrame();
    UiNotifier::SetSink([this](const std::string& m) { notices.push_back(m); });
  }
  void TearDown() override {
    UiNotifier::SetSink({});
    if (frame) gui_test::DestroyWindowAndWait(frame);
  }
  wxToolBar* tools() { return frame->GetToolBar(); }
  bool Enabled(int id) { return tools()->GetToolEnabled(id); }
  ThumbnailView* thumbnails() { return frame->GetStitchImagePanel()->GetThumbnailView(); }

  // Loads through the tool and the file dialog, the lens question answered as a normal lens.
  void Load(const std::vector<fs::path>& files) {
    gui_test::FileDialogAnswers answers({Paths(files)});
    // Create may be on from a load before: this one has ended once its lens question is
    // answered.
    bool answered = false;
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_LOAD_IMAGES));
          ASSERT_TRUE(gui_test::PumpUntil(
              [&] { return answered && Enabled(ID_CREATE_PANORAMA); }, 60s));
        },
        NormalLens(6802, nullptr, &answered));
    gui_test::Pump();
  }
  void Import(const fs::path& file) {
    gui_test::FileDialogAnswers answers({Paths({file})});
    ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
    // The page may show another panorama already: the import is done once it shows this one.
    ASSERT_TRUE(gui_test::PumpUntil([&] {
      return !frame->GetProgressDialog() && frame->GetNotebook()->GetSelection() == 2 && g_lmqData &&
             g_lmqData->currentPanorama && g_lmqData->currentPanorama->GetFileName() == wxString::FromUTF8(file.string());
    }));
  }

  CVelmoraFrame* frame = nullptr;
  std::vector<std::string> notices;
};

TEST_F(FrameMessages, CreateSaysWhatIsMissing) {
  const fs::path small = gui_test::DataHome() / "small.png";
  SavePicture(wxImage(400, 300), small);
  struct Case {
    std::vector<fs::path> files;
    const char* says;
  } cases[] = {
      {{}, "at least two images"},
      {{View(0)}, "at least two images"},
      {{View(0), small}, "Images size are different,please check."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files.size() << " photos");
    std::vector<std::string> files;
    for (const fs::path& file : c.files) files.push_back(file.string());
    FillProject(files);
    frame->EnableCommand(ID_CREATE_PANORAMA, true);
    wxString shown;
    wxTEST_DIALOG(ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA)),
                  Answer<wxMessageDialog>([&](wxMessageDialog* d) {
                    shown = d->GetMessage();
                    return wxID_OK;
                  }));
    EXPECT_TRUE(shown.Contains(c.says)) << shown;
    EXPECT_FALSE(frame->GetProgressDialog()) << "no stitch starts";
  }
}

TEST_F(FrameMessages, RemovingTheLastPhotoTurnsCreateOff) {
  Load({View(0), View(1)});
  ASSERT_EQ(2, thumbnails()->GetCount());
  for (int left = 1; left >= 0; --left) {
    thumbnails()->ClickItem(0, false, false);
    wxThumbOperateEvent remove(2724, THUMB_OP_REMOVE);
    wxPostEvent(frame->GetStitchImagePanel(), remove);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return thumbnails()->GetCount() == left; }));
    gui_test::Pump();
    // One photo left: Create stays, and says why it cannot stitch; none left: as at start-up.
    EXPECT_EQ(left > 0, Enabled(ID_CREATE_PANORAMA)) << left << " left";
    EXPECT_EQ(left > 0, Enabled(ID_STITCH_WITH_PARAMS)) << left << " left";
  }
}

TEST_F(FrameMessages, ALoadOfNothingReadableKeepsThePhotos) {
  Load({View(0), View(1)});
  const fs::path text = gui_test::DataHome() / "notes.txt";
  const fs::path fake = gui_test::DataHome() / "fake.jpg";
  std::ofstream(text) << "not a picture";
  std::ofstream(fake) << "no picture either";
  // A real JPEG of a few bytes whose frame claims 20000 x 20000 pixels: it looks like a picture.
  const fs::path forged = gui_test::DataHome() / "forged.jpg";
  ASSERT_TRUE(wxImage(8, 8).SaveFile(wxString::FromUTF8(forged.string()), wxBITMAP_TYPE_JPEG));
  std::string bytes = ReadWholeFile(forged);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(std::string::npos, sof);
  bytes.replace(sof + 5, 4, std::string("\x4E\x20\x4E\x20", 4));
  std::ofstream(forged, std::ios::binary | std::ios::trunc) << bytes;
  {
    gui_test::FileDialogAnswers answers({Paths({text, fake, forged})});
    ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_LOAD_IMAGES));
    // The load ends with its message, however long the machine takes to get there.
    ASSERT_TRUE(gui_test::PumpUntil([&] { return !notices.empty(); }, 30s)) << "the user is told";
    gui_test::Pump(300ms);  // a second message would have come by now
  }
  EXPECT_EQ(2u, g_lmqData->ImageCount());
  EXPECT_EQ(2, thumbnails()->GetCount());
  EXPECT_TRUE(Enabled(ID_CREATE_PANORAMA));
  ASSERT_EQ(1u, notices.size());
  EXPECT_NE(std::string::npos, notices[0].find("notes.txt"));
  EXPECT_NE(std::string::npos, notices[0].find("fake.jpg"));
  EXPECT_NE(std::string::npos, notices[0].find(forged.string() + " says it is 20000 x 20000 pixels")) << notices[0];
  EXPECT_FALSE(frame->GetProgressDialog());

  // One readable file among them: the load goes on and replaces the project.
  {
    gui_test::FileDialogAnswers answers({Paths({text, View(2)})});
    bool answered = false;
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_LOAD_IMAGES));
          ASSERT_TRUE(gui_test::PumpUntil(
              [&] { return answered && thumbnails()->GetCount() == 1; }, 60s));
        },
        NormalLens(6802, nullptr, &answered));
  }
  EXPECT_EQ(1u, g_lmqData->ImageCount());
}

TEST_F(FrameMessages, TheLensQuestionSaysWhyThePhotosCannotTell) {
  // A compact camera's photo whose EXIF data neither the lens list nor the angle from the EXIF
  // alone can use (no 35 mm equivalent, no sensor size), and one without any.
  const fs::path compact = gui_test::DataHome() / "compact.jpg";
  SavePicture(wxImage(400, 300), compact);
  {
    auto image = Exiv2::ImageFactory::open(compact.string());
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Compacta";
    exif["Exif.Image.Model"] = "Compacta Z5";
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(54, 10);
    image->setExifData(exif);
    image->writeMetadata();
  }
  const fs::path plain = gui_test::DataHome() / "plain.jpg";
  SavePicture(wxImage(400, 300), plain);
  struct Case {
    fs::path file;
    const char* says;
  } cases[] = {
      {compact, "The camera \"Compacta Z5\" is not in the lens list, and the EXIF data give neither a 35 mm "
       "equivalent focal length nor the sensor size."},
      {plain, "EXIF data was not found in the image(s)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    wxString said;
    bool answered = false;
    gui_test::FileDialogAnswers answers({Paths({c.file})});
    wxTEST_DIALOG(
        {
          ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_LOAD_IMAGES));
          // Create is on already from the case before: the load has ended once the lens
          // question is answered.
          ASSERT_TRUE(gui_test::PumpUntil(
              [&] { return answered && Enabled(ID_CREATE_PANORAMA); }, 60s));
        },
        NormalLens(6802, &said, &answered));
    gui_test::Pump();
    EXPECT_EQ(c.says, said.utf8_string());
  }
}

TEST_F(FrameMessages, ASaveSaysWhereItWentOrThatTheFolderRefusesFiles) {
  const fs::path pano = gui_test::DataHome() / "sphere.jpg";
  SavePicture(wxImage(2000, 1000), pano);
  Import(pano);

  // A folder that refuses new files: a read-only one for a plain user; root passes permission
  // bits, but not the kernel's own folders.
  fs::path refusing = "/sys";
  const fs::path locked = gui_test::DataHome() / "locked";
  if (geteuid() != 0) {
    fs::create_directories(locked);
    chmod(locked.c_str(), 0555);
    refusing = locked;
  }
  wxString shown;
  wxTEST_DIALOG(ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO)),
                Answer<CExportPanoDlg>([&](CExportPanoDlg* d) { return SaveSphereAs(d, refusing / "out.jpg"); }),
                Answer<wxMessageDialog>([&](wxMessageDialog* d) {
                  shown = d->GetMessage();
                  return wxID_OK;
                }));
  EXPECT_TRUE(shown.Contains("cannot be written")) << shown;
  EXPECT_TRUE(shown.Contains(Utf8(refusing))) << shown;
  EXPECT_FALSE(shown.Contains("match point")) << shown;
  EXPECT_FALSE(frame->GetProgressDialog());
  EXPECT_FALSE(fs::exists(refusing / "out.jpg"));
  chmod(locked.c_str(), 0755);

  // A save that works says where the file went.
  const fs::path out = gui_test::DataHome() / "saved" / "pano.jpg";
  fs::create_directories(out.parent_path());
  fs::remove(out);
  gui_test::DesktopRecorder desktop;
  wxTEST_DIALOG(ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO)),
                Answer<CExportPanoDlg>([&](CExportPanoDlg* d) { return SaveSphereAs(d, out); }));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !desktop.folders.empty(); }, 30s));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ("Saved " + Utf8(out), frame->GetStatusBar()->GetStatusText(0));

  // The text names the panorama shown; once another is shown, or a new set replaces it, it goes.
  Import(out);
  EXPECT_EQ("Ready", frame->GetStatusBar()->GetStatusText(0));
  frame->SetStatusText("Saved " + Utf8(out), 0);
  Load({View(0), View(1)});
  EXPECT_EQ("Ready", frame->GetStatusBar()->GetStatusText(0));
}

TEST_F(FrameMessages, OpenDialogsStartInAFolderThatExists) {
  const fs::path pictures = gui_test::DataHome() / "Pictures";
  fs::create_directories(pictures);
  const fs::path chosen = gui_test::DataHome() / "chosen";
  fs::create_directories(chosen);
  const char* old = std::getenv("XDG_PICTURES_DIR");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  const wxString resources = Utf8(AppPaths::ResourcesDir());
  struct Case {
    wxString configured;
    std::string picturesEnv;
    wxString start;  // empty: anything outside the resources folder
  } cases[] = {
      {Utf8(chosen), pictures.string(), Utf8(chosen)},
      {resources + "/samples", pictures.string(), Utf8(pictures)},
      {Utf8(gui_test::DataHome() / "gone"), pictures.string(), Utf8(pictures)},
      {resources + "/samples", (gui_test::DataHome() / "gone").string(), wxString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured + " / " + c.picturesEnv);
    setenv("XDG_PICTURES_DIR", c.picturesEnv.c_str(), 1);
    auto& conf = const_cast<AppConfig&>(frame->GetConfig());
    conf.m_openConf.ImgsDir = c.configured;
    conf.m_openConf.PanosDir = c.configured;
    gui_test::FileDialogAnswers answers({wxArrayString(), wxArrayString()});
    ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_LOAD_IMAGES));
    ASSERT_TRUE(gui_test::SendMenuCommand(frame, ID_IMPORT_PANO));
    ASSERT_EQ(2u, answers.folders.size());
    for (const wxString& folder : answers.folders) {
      if (!c.start.empty()) {
        EXPECT_EQ(c.start, folder);
      }
      EXPECT_FALSE(folder.StartsWith(resources)) << folder;
      EXPECT_TRUE(wxDirExists(folder)) << folder;
    }
  }
  if (saved) setenv("XDG_PICTURES_DIR", saved->c_str(), 1);
  else unsetenv("XDG_PICTURES_DIR");
}

TEST_F(FrameMessages, APhotoLeftOutOfTheStitchIsNamed) {
  const fs::path grey = gui_test::DataHome() / "zz-grey.png";
  wxImage flat(800, 600);
  flat.SetRGB(wxRect(0, 0, 800, 600), 128, 128, 128);
  SavePicture(flat, grey);
  FillProject({View(0).string(), View(1).string(), View(2).string(), grey.string()});
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  ASSERT_TRUE(gui_test::PumpUntil([&] { return !notices.empty(); }, 5s)) << "the user is told";
  EXPECT_NE(std::string::npos, notices.back().find("zz-grey.png")) << notices.back();
  EXPECT_EQ(std::string::npos, notices.back().find("view00.png")) << notices.back();
}

// A photo deleted after loading: Create names it in one message and starts nothing; looking at
// its thumbnail again tells it at most once more.
TEST_F(FrameMessages, APhotoGoneSinceLoadingIsNamedOnceBeforeAnyStitch) {
  const fs::path folder = gui_test::DataHome() / "gone-since-loading";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < 2; ++i) fs::copy_file(View(i), folder / View(i).filename());
  const fs::path gone = folder / View(1).filename();
  Load({folder / View(0).filename(), gone});
  fs::remove(gone);

  wxString shown, caption;
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
        gui_test::Pump(std::chrono::milliseconds(500));  // a box queued from elsewhere shows now
      },
      Answer<wxMessageDialog>([&](wxMessageDialog* d) {
        shown = d->GetMessage();
        caption = d->GetCaption();
        return wxID_OK;
      }));
  EXPECT_TRUE(shown.Contains(Utf8(gone))) << shown;
  // The toolkit shows the default caption "Message" as no title at all.
  EXPECT_EQ("Velmora Software", caption);
  EXPECT_FALSE(shown.Contains("match point")) << shown;
  EXPECT_FALSE(frame->GetProgressDialog()) << "no stitch starts";
  EXPECT_TRUE(notices.empty());

  wxTEST_DIALOG(
      {
        for (int click = 0; click < 3; ++click) {
          wxCommandEvent selected(qvEVT_THUMB_SELECTED, StitchImagePanel::ID_THUMBNAILS);
          selected.SetEventObject(thumbnails());
          selected.SetString(Utf8(gone));
          frame->GetStitchImagePanel()->GetEventHandler()->ProcessEvent(selected);
          gui_test::Pump(std::chrono::milliseconds(200));
        }
      },
      wxExpectModal<wxMessageDialog>(wxOK));
}

// A folder that is there but takes no files (the kernel's own) is named with the file and the
// true reason, not "no such file".
TEST_F(FrameMessages, ASaveIntoProcNamesTheFileAndTheReason) {
  const fs::path pano = gui_test::DataHome() / "sphere-proc.jpg";
  SavePicture(wxImage(2000, 1000), pano);
  Import(pano);
  wxString shown;
  wxTEST_DIALOG(ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO)),
                Answer<CExportPanoDlg>([&](CExportPanoDlg* d) { return SaveSphereAs(d, "/proc/out.jpg"); }),
                Answer<wxMessageDialog>([&](wxMessageDialog* d) {
                  shown = d->GetMessage();
                  return wxID_OK;
                }));
  EXPECT_TRUE(shown.Contains("/proc/out.jpg")) << shown;
  EXPECT_FALSE(shown.Contains("No such file or directory")) << shown;
  EXPECT_TRUE(shown.Contains(geteuid() == 0 ? "takes no new files" : "Permission denied")) << shown;
  EXPECT_FALSE(frame->GetProgressDialog());
}

// The first photos of the grid, copied into a folder of the test's own so that one can be
// taken away.
std::vector<fs::path> CopiedGrid(const char* folderName, int count) {
  const fs::path folder = gui_test::DataHome() / folderName;
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(folder / View(i).filename());
    fs::copy_file(View(i), files.back());
  }
  return files;
}

// A save refused because a photo has gone since the stitch says only that, under a title: it
// once began with the matcher's "match point is none,please check." in an untitled box.
TEST_F(FrameMessages, ASaveWithAPhotoGoneNamesOnlyThePhoto) {
  const std::vector<fs::path> files = CopiedGrid("gone-before-save", 3);
  FillProject({files[0].string(), files[1].string(), files[2].string()});
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));
  const fs::path gone = files[2];
  fs::remove(gone);

  const fs::path out = gui_test::DataHome() / "gone-before-save-out" / "pano.jpg";
  fs::create_directories(out.parent_path());
  fs::remove(out);
  wxString shown, caption;
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO));
        gui_test::PumpUntil([&] { return !shown.empty(); }, 120s);
      },
      Answer<CExportPanoDlg>([&](CExportPanoDlg* d) { return SaveSphereAs(d, out); }),
      Answer<wxMessageDialog>([&](wxMessageDialog* d) {
        shown = d->GetMessage();
        caption = d->GetCaption();
        return wxID_OK;
      }));
  EXPECT_TRUE(shown.StartsWith("The panorama cannot be saved: the photo " + Utf8(gone)))
      << shown;
  EXPECT_FALSE(shown.Contains("match point")) << shown;
  // The toolkit shows the default caption "Message" as no title at all.
  EXPECT_EQ("Velmora Software", caption);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }));
}

// Photos that match but cannot be placed (the second is a part of the first enlarged) say that
// placing them failed and why, not that no match points were found.
TEST_F(FrameMessages, AStitchThatCannotPlaceItsPhotosSaysSo) {
  const fs::path folder = gui_test::DataHome() / "cannot-place";
  fs::remove_all(folder);
  fs::create_directories(folder);
  wxImage whole;
  ASSERT_TRUE(whole.LoadFile(wxString::FromUTF8(View(0).string())));
  const fs::path enlarged = folder / "enlarged.png";
  ASSERT_TRUE(whole.GetSubImage(wxRect(200, 150, 400, 300))
                  .Rescale(800, 600, wxIMAGE_QUALITY_BICUBIC)
                  .SaveFile(wxString::FromUTF8(enlarged.string()), wxBITMAP_TYPE_PNG));
  FillProject({View(0).string(), enlarged.string()});
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  wxString shown, caption;
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
        gui_test::PumpUntil([&] { return !shown.empty(); }, 240s);
      },
      Answer<wxMessageDialog>([&](wxMessageDialog* d) {
        shown = d->GetMessage();
        caption = d->GetCaption();
        return wxID_OK;
      }));
  EXPECT_TRUE(shown.StartsWith("The panorama cannot be made: Placing the photos failed: the control points "
                               "contradict each other"))
      << shown;
  EXPECT_FALSE(shown.Contains("match point")) << shown;
  EXPECT_EQ("Velmora Software", caption);
  EXPECT_TRUE(gui_test::PumpUntil([&] { return !frame->GetProgressDialog(); }));
}

// No to a question about the file's place brought the user back to nothing, with the type
// chosen forgotten by the next save: a cube was then saved under the sphere's name. A file
// that is one of the photos, by any name, is refused the same way: the photo stays.
TEST_F(FrameMessages, ATargetDeclinedOrRefusedReturnsToTheSaveDialogAsChosen) {
  FillProject({View(0).string(), View(1).string(), View(2).string()});
  frame->EnableCommand(ID_CREATE_PANORAMA, true);
  ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_CREATE_PANORAMA));
  ASSERT_TRUE(gui_test::PumpUntil(
      [&] { return g_lmqData->currentPanorama && !frame->GetProgressDialog(); }, 240s));

  const fs::path root = gui_test::DataHome() / "answered-no";
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path taken = root / "sphere.jpg";
  std::ofstream(taken) << "the user's sphere";
  struct Case {
    const char* name;
    fs::path file;
    const char* asks;
  } cases[] = {
      {"a file of that name", taken, "already exist,overwrite it?"},
      {"a folder not there", root / "new" / "cube.png", "not exist,do you want create it?"},
      {"one of the photos", View(1), "is the photo"},
      {"a link to one of the photos", root / "link.png", "is the photo"},
  };
  fs::create_symlink(View(2), root / "link.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wxString asked;
    bool returned = false;
    wxTEST_DIALOG(
        ASSERT_TRUE(gui_test::SendToolCommand(tools(), ID_SAVE_PANO)),
        Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
          d->GetTypeChoice()->SetSelection(1);
          wxCommandEvent choice(wxEVT_CHOICE, CExportPanoDlg::ID_TYPE);
          choice.SetInt(1);
          d->GetEventHandler()->ProcessEvent(choice);
          d->GetHeightField()->SetValue("700");
          d->GetFileNameField()->SetValue(Utf8(c.file.filename()));
          d->GetFolderPicker()->SetPath(Utf8(c.file.parent_path()));
          return wxID_OK;
        }),
        Answer<wxMessageDialog>([&](wxMessageDialog* d) {
          asked = d->GetMessage();
          return wxID_NO;
        }),
        Answer<CExportPanoDlg>([&](CExportPanoDlg* d) {
          returned = true;
          EXPECT_EQ(1, d->GetTypeChoice()->GetSelection()) << "still a cube";
          EXPECT_EQ("700", d->GetHeightField()->GetValue());
          EXPECT_EQ("4200", d->GetWidthField()->GetValue());
          EXPECT_EQ(Utf8(c.file.filename()), d->GetFileNameField()->GetValue());
          EXPECT_EQ(Utf8(c.file.parent_path()), d->GetFolderPicker()->GetPath());
          return wxID_CANCEL;
        }));
    EXPECT_TRUE(asked.Contains(c.asks)) << asked;
    EXPECT_TRUE(returned);
    EXPECT_FALSE(frame->GetProgressDialog()) << "nothing is saved";
  }
  EXPECT_FALSE(fs::exists(root / "new"));
  std::ifstream in(taken);
  EXPECT_EQ("the user's sphere", std::string(std::istreambuf_iterator<char>(in), {}));
}

}  // namespace
