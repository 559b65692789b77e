/*
 * Runs publish jobs into a temporary folder and checks three results: the files of the tour, the
 * events sent to the window and the messages shown to the user. The fixture calls the thread body
 * on the test's own thread, then pumps the event queue until a marker it sent itself comes back,
 * so the recorded events are complete when the checks start. Most failure tests publish an earlier
 * tour first, take its listing and bytes, provoke the failure and compare. The last tests also
 * drive the folder moves directly in a forked process, which a hook stops at a chosen step, and
 * then publish into what it left.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <fstream>
#include <functional>
#include <filesystem>
#include <locale>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>

#include "shell/MakerSite.h"
#include "shell/ProgressThrdExt.h"
#include "shell/SafeFileWrite.h"
#include "shell/events/qvCommonEvent.h"
#include "settings/xml/XmlDocument.h"
#include "publish/CPublishThread.h"
#include "tests/shell/app_shell_test_support.h"
#include "tests/shell/small_disk.h"
#include "tests/shell/ui_message_recorder.h"
#include "tests/publish/immutable_file.h"
#include "tests/publish/tour_reader.h"

namespace fs = std::filesystem;

namespace {

// A copy of what an event carried, since the event itself is gone once its handler returns. A
// percent of -1 marks the end of a run and is taken out again by Flush.
struct Received {
  int code;
  double percent;
  std::string text;
};

// The main frame's part: what reaches the GUI thread.
class RecordingSink : public wxEvtHandler {
 public:
  RecordingSink() {
    // The handler runs while the test pumps events, so received stays as it was until Flush or
    // PumpUntil is called, even when the job has long ended.
    Bind(qvEVT_COMMON, [this](qvCommonEvent& e) {
      received.push_back({e.GetCode(), e.GetRealValue(), e.GetString().utf8_string()});
    });
  }
  std::vector<Received> received;
};

// Compared byte for byte with the published index page, and also the frame that expectedFlashPage
// builds on, so a changed space or line end here shows in several tests.
const char* const kIndexPage =
    "<html>\n"
    "<head>\n"
    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    "<title>Virtual Tour Created By Lumaroth</title>\n"
    "</head>\n"
    "<body leftMargin=\"0\" topMargin=\"0\" rightMargin=\"0\" bottomMargin=\"0\">\n"
    "</body>\n"
    "</html>\n";

std::string expectedFlashPage(const std::string& width, const std::string& height,
                              const std::string& xml) {
  // The page is the index page cut before its closing body tag, with the script put in and the two
  // closing tags written again. The xml name goes in unescaped, so this suits plain names such as
  // Pano.xml; names with quotes or markup are checked through iniFileOf instead.
  std::string index = kIndexPage;
  return index.substr(0, index.find("</body>")) +
         "<script type=\"text/javascript\" src=\"swfObject.js\"></script> \n"
         " <div id=\"flashcontent\"> \n"
         " To view virtual tour properly, Flash Player 9.0.28 or later version is needed. \n"
         " Please download the latest version of <a href=\"" + MakerSite::SupportUrl() +
         "\" target=\"_blank\">Flash Player</a> and install it on your computer.\n"
         " </div> \n"
         " \n"
         " <script type=\"text/javascript\"> \n"
         " var so = new SWFObject(\"PanoViewer.swf\", \"sotester\", \"" + width + "\", \"" +
         height + "\", \"9.0.0\"); \n"
         " so.addParam(\"allowNetworking\", \"all\"); \n"
         " so.addParam(\"allowScriptAccess\", \"sameDomain\"); \n"
         " so.addParam(\"allowFullScreen\", \"true\"); \n"
         " so.addParam(\"scale\", \"noscale\"); \n"
         " so.addVariable(\"configFileSize\", \"1\"); \n"
         " so.addVariable(\"zipResSize\", \"\"); \n"
         " so.addVariable(\"sceneFilesSize\", \"\"); \n"
         " so.addVariable(\"base\", \"./\"); \n"
         " so.addVariable(\"iniFile\", \"" + xml + "\"); \n"
         " so.addVariable(\"swfFile\", \"\"); \n"
         " so.addVariable(\"href\", location.href); \n"
         " so.write(\"flashcontent\"); \n"
         " </script></body>\n"
         "</html>\n";
}

// The "Scene" element of a scrambled tour XML, as (name, text) pairs in order.
std::vector<std::pair<std::string, std::string>> readScene(const fs::path& xmlFile) {
  // The order is kept because callers pick elements by position: 0 is sound, 1 is name and 13 is
  // path, counted in the list that FlashTourWithDefaults expects. A new element in the middle of
  // the scene would shift those numbers.
  xml::XmlDocument doc;
  doc.Parse(tour_test::Unscramble(ReadWholeFile(xmlFile)));
  std::vector<std::pair<std::string, std::string>> out;
  for (const xml::XmlElement& e : doc.Root("Root").Child("Scene").Children())
    out.emplace_back(e.Name(), e.TextOr(""));
  return out;
}

// Gives each test its own temporary folder, resources, sink and settings, while the large panorama
// is made once and shared by the whole suite.
class PublishThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_test::EnsureWx();
    wxInitAllImageHandlers();
    s_fixtures = new app_test::TempFolder();
    wxImage pano(4000, 2000);
    unsigned char* p = pano.GetData();
    // Red rises along a row from 0 at column 0 to 255 at column 3999, and green down the rows from
    // 0 to 255 at row 1999. Blue stays at 128 throughout, which lets a later test recognise this
    // picture by its mean blue.
    for (int i = 0; i < 4000 * 2000; ++i, p += 3) {
      p[0] = static_cast<unsigned char>(i % 4000 * 255 / 3999);
      p[1] = static_cast<unsigned char>(i / 4000 * 255 / 1999);
      p[2] = 128;
    }
    ASSERT_TRUE(pano.SaveFile(wxString::FromUTF8((s_fixtures->path() / "pano.jpg").string()),
                              wxBITMAP_TYPE_JPEG));
  }
  static void TearDownTestSuite() {
    delete s_fixtures;
    s_fixtures = nullptr;
  }

  void SetUp() override {
    worker.Start(true);
    resources = temp.path() / "resources";
    fs::create_directories(resources);
    // The viewer files are copied rather than used in place, so that a test can delete one and put
    // it back without touching the source tree.
    for (const auto& f : fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "resources" / "viewer"))
      fs::copy_file(f.path(), resources / f.path().filename());
    // The HTML5 viewer's files, where its own are not in the tree.
    for (const char* f : {"VTload.js", "iphone.css", "ipad.css", "loading.gif"})
      if (!fs::exists(resources / f)) WriteFileReplacing(resources / f, std::string("/* ") + f + " */");
    // Joining an empty path adds a trailing separator, so PublishDir ends in one here, as it does
    // in the tests that publish to other folders.
    conf.PublishDir = wxString::FromUTF8((temp.path() / "output" / "").string());
    conf.PanoFileName = wxString::FromUTF8((s_fixtures->path() / "pano.jpg").string());
    // Tests that want the HTML5 part switch it on themselves; the others write Flash alone and so
    // skip cutting the faces.
    conf.PublishHtml5 = false;
  }

  // Runs the thread body here and waits until everything it sent has arrived.
  void Publish() {
    {
      // Entry is called directly instead of Run, so the job has finished when the call returns and
      // no second thread is involved. The thread object is destroyed before the events are pumped.
      CPublishThread thread(conf, &worker, resources);
      thread.Entry();
    }
    Flush();
  }
  // Waits for the events of a finished job. Events arrive in the order they were queued, so once
  // the marker has come, everything before it has come too; the marker is then removed so that
  // back() is the job's own last event. Tests that cancel the worker call Resume before this, and
  // a failed assertion here leaves Flush but not the calling test.
  void Flush() {
    ASSERT_TRUE(worker.SetProgress(-1));  // a marker behind everything the job queued
    ASSERT_TRUE(app_test::PumpUntil([&] {
      return !sink.received.empty() && sink.received.back().percent == -1;
    }));
    sink.received.pop_back();
  }

  // Both progress codes are taken in the order of arrival, so the closing 100, which is sent under
  // its own code, stands at the end of the list.
  std::vector<double> Percentages() const {
    std::vector<double> out;
    for (const Received& r : sink.received)
      if (r.code == qvEVENT_PROGRESS || r.code == qvEVENT_PROGRESS_OVER) out.push_back(r.percent);
    return out;
  }
  int Count(int code) const {
    int n = 0;
    for (const Received& r : sink.received) n += r.code == code;
    return n;
  }
  // The default is the folder that an untouched PublishConf leads to, as FlashTourWithDefaults
  // shows. Other names are passed as the UTF-8 text that was given to PublishName.
  fs::path TourDir(const std::string& name = "Pano") const {
    return temp.path() / "output" / fs::path(name);
  }

  // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite. Tests share the
  // picture inside and must not change it; one that replaces its panorama works on a copy.
  static app_test::TempFolder* s_fixtures;
  app_test::TempFolder temp;
  fs::path resources;
  RecordingSink sink;
  // Declared after sink, whose address it keeps, so that it is built later and destroyed earlier
  // than the object it sends to.
  ProgressThrdExt worker{&sink};
  // Collects the messages of a whole test. A test that publishes in rounds declares another
  // recorder in an inner scope, which takes the messages of that round, so the counts start again
  // from none and this one stays empty.
  app_test::UiMessageRecorder messages;
  PublishConf conf;
};

app_test::TempFolder* PublishThreadTest::s_fixtures = nullptr;

TEST_F(PublishThreadTest, FlashTourWithDefaults) {
  app_test::LogCapture log;
  Publish();
  const fs::path flash = TourDir() / "Flash";

  EXPECT_EQ(ReadWholeFile(TourDir() / "index.html"), kIndexPage);
  EXPECT_EQ(ReadWholeFile(flash / "Pano.html"), expectedFlashPage("640", "480", "Pano.xml"));
  EXPECT_EQ(ReadWholeFile(flash / "swfObject.js"), ReadWholeFile(resources / "swfObject.js"));
  // The copied resources hold no such viewer, and the job goes on without it: the absence goes to
  // the log and not to the user, as the empty message list at the end confirms.
  EXPECT_FALSE(fs::exists(flash / "PanoViewer.swf"));
  bool noted = false;
  for (const std::string& l : log.lines) noted |= l.find("PanoViewer.swf") != std::string::npos;
  EXPECT_TRUE(noted) << "the missing viewer is logged";

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"sound", ""},     {"name", "Pano"},     {"PanoType", "0"},   {"pan", "0"},
      {"tilt", "0"},     {"fov", "70"},        {"maxPan", "180"},   {"minPan", "-180"},
      {"maxTilt", "90"}, {"minTilt", "-90"},   {"maxFov", "100"},   {"minFov", "10"},
      {"speed", "10"},   {"path", "scene/Pano.jpg"}, {"hfov", "360"}};
  EXPECT_EQ(readScene(flash / "Pano.xml"), expected);
  // rfind with position 0 tests for a prefix: it can match nowhere but at the start, so the result
  // 0 means that the text begins with the declaration.
  EXPECT_EQ(tour_test::Unscramble(ReadWholeFile(flash / "Pano.xml"))
                .rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u);

  wxImage scene;
  ASSERT_TRUE(scene.LoadFile(wxString::FromUTF8((flash / "scene" / "Pano.jpg").string())));
  EXPECT_EQ(scene.GetWidth(), 4000);
  EXPECT_EQ(scene.GetHeight(), 2000);

  // Plain-create modes, so a web server can read the tour.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The mask can be read only by setting it, so it was set to 0 and put straight back. With a mask
  // of 022 the files must have 0644 and the folders 0755; a private temporary moved into place
  // with mode 0600 would fail here.
  for (const fs::path& f : {TourDir() / "index.html", flash / "Pano.html", flash / "Pano.xml",
                            flash / "scene" / "Pano.jpg", flash / "swfObject.js"})
    EXPECT_EQ(unsigned(fs::status(f).permissions()), 0666u & ~unsigned(mask)) << f;
  for (const fs::path& d : {TourDir(), flash, flash / "scene"})
    EXPECT_EQ(unsigned(fs::status(d).permissions()), 0777u & ~unsigned(mask)) << d;

  // The writing ends short of 100, which closes the progress dialog; the 100 comes once the
  // tour is in place.
  EXPECT_EQ(Percentages(), (std::vector<double>{9, 14, 49, 98, 100}));
  // The two checks that follow index from the end of the list, which must therefore not be empty.
  // Together they fix the order: first the event that closes the dialog, then the one that opens
  // the folder.
  ASSERT_FALSE(sink.received.empty());
  EXPECT_EQ(sink.received.back().code, qvEVENT_OPEN_FOLDER);
  EXPECT_EQ(sink.received.back().text, TourDir().string());
  EXPECT_EQ(sink.received[sink.received.size() - 2].code, qvEVENT_PROGRESS_OVER);
  EXPECT_TRUE(messages.messages().empty());
}

TEST_F(PublishThreadTest, BothKindsShareTheProgressAndEndWithTheFolder) {
  conf.PublishHtml5 = true;
  Publish();
  // The text after the check is evaluated only when the check fails, so taking the first message
  // cannot reach into an empty list. The same form is used in later tests.
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  const std::vector<double> p = Percentages();
  // With at least six values, the first four and the last two can be taken below without
  // overlapping or running past the end.
  ASSERT_GE(p.size(), 6u);
  // These are the Flash-only steps 9, 14, 49 and 98 halved, with fractions dropped: 4, 7, 24 and
  // 49. The HTML5 part then fills the range from there up to 100.
  EXPECT_EQ(std::vector<double>(p.begin(), p.begin() + 4), (std::vector<double>{4, 7, 24, 49}));
  for (std::size_t i = 4; i < p.size(); ++i) {
    EXPECT_GE(p[i], 49);
    EXPECT_LE(p[i], 100);
    // Strictly greater, so a step that was reported twice would fail as well as one that went
    // back.
    EXPECT_GT(p[i], p[i - 1]);
  }
  EXPECT_LT(p[p.size() - 2], 100) << "the 100 waits for the tour to be in place";
  EXPECT_EQ(p.back(), 100);
  ASSERT_GE(sink.received.size(), 2u);
  EXPECT_EQ(sink.received[sink.received.size() - 2].code, qvEVENT_PROGRESS_OVER);
  EXPECT_EQ(sink.received.back().code, qvEVENT_OPEN_FOLDER);
  EXPECT_EQ(sink.received.back().text, TourDir().string());

  const fs::path html5 = TourDir() / "Html5";
  for (const char* f : {"Pano.html", "js/VTConfig.js", "js/VTload.js", "css/iphone.css",
                        "css/ipad.css", "VTimages/loading.gif", "VTscene/Pano/preview.jpg",
                        "VTscene/Pano/Ipad/Pano_5.jpg", "VTscene/Pano/Iphone/Pano_0.jpg"})
    EXPECT_TRUE(fs::is_regular_file(html5 / f)) << f;
  EXPECT_TRUE(fs::is_regular_file(TourDir() / "Flash" / "scene" / "Pano.jpg"));
}

// The mean of one channel over a picture file.
double MeanChannel(const fs::path& file, int channel) {
  // Returns -1 for a file that does not load, which lies far outside the range the callers accept,
  // so a missing picture fails the same check as a wrong one. Channel is 0, 1 or 2 for red, green
  // or blue.
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file.string()))) return -1;
  const unsigned char* p = image.GetData();
  const std::size_t n = std::size_t(image.GetWidth()) * image.GetHeight();
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += p[3 * i + channel];
  return sum / double(n);
}

// Runs once when the HTML5 part starts, after the Flash part has read the panorama: the
// moment another run's save over the same name would have split the tour between two
// pictures.
class AtLogLine : public wxLog {
 public:
  // Members are set up in the order of their declaration, and m_previous is the last, so the
  // object becomes the log target only once its line and action are ready. The destructor puts the
  // former target back, which makes the object's scope the time in which it listens. Messages that
  // arrive meanwhile are not passed on.
  AtLogLine(std::string line, std::function<void()> action)
      : m_line(std::move(line)), m_action(std::move(action)), m_previous(wxLog::SetActiveTarget(this)) {}
  ~AtLogLine() override { wxLog::SetActiveTarget(m_previous); }
  bool ran = false;

 protected:
  void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
    const std::string text = msg.utf8_string();  // after the time stamp
    // Compares the end of the text, because a time stamp may stand before it: in "12:00:00
    // SaveCubicImgs" the 13 letters are looked for from position 9. The size test comes first,
    // since the subtraction would wrap round on a shorter text. Setting ran before the action
    // keeps a line logged by the action from starting it again.
    if (!ran && text.size() >= m_line.size() && text.compare(text.size() - m_line.size(), m_line.size(), m_line) == 0) {
      ran = true;
      m_action();
    }
  }

 private:
  std::string m_line;
  std::function<void()> m_action;
  wxLog* m_previous;
};

TEST_F(PublishThreadTest, EveryPartShowsThePanoramaAsItWasWhenThePublishBegan) {
  conf.PublishHtml5 = true;
  const fs::path pano = temp.path() / "pano.jpg";
  // The test renames another picture over its panorama, so it needs a copy; the shared one would
  // be lost to the tests after it.
  fs::copy_file(s_fixtures->path() / "pano.jpg", pano);
  conf.PanoFileName = wxString::FromUTF8(pano.string());
  // Pure blue has a mean blue of 255, where the shared picture has 128. A margin of 8 leaves room
  // for JPEG losses and still tells the two apart with certainty.
  wxImage blue(2000, 1000);
  blue.SetRGB(wxRect(0, 0, 2000, 1000), 0, 0, 255);
  const fs::path other = temp.path() / "other.jpg";
  ASSERT_TRUE(blue.SaveFile(wxString::FromUTF8(other.string()), wxBITMAP_TYPE_JPEG));
  {
    // The action runs in the middle of Publish, on the same thread. The rename swaps the whole
    // file in one step, so a part that opened the path again would find the blue picture complete
    // and publish it without an error.
    AtLogLine saveOver("SaveCubicImgs", [&] { fs::rename(other, pano); });
    Publish();
    ASSERT_TRUE(saveOver.ran) << "the HTML5 part no longer says when it starts";
  }
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  EXPECT_NEAR(MeanChannel(TourDir() / "Flash" / "scene" / "Pano.jpg", 2), 128, 8);
  // Faces from both device folders and the preview are sampled, since a single one read from the
  // path again would mix two pictures in one tour.
  for (const char* face : {"Ipad/Pano_0.jpg", "Ipad/Pano_4.jpg", "Iphone/Pano_2.jpg", "preview.jpg"})
    EXPECT_NEAR(MeanChannel(TourDir() / "Html5" / "VTscene" / "Pano" / face, 2), 128, 8) << face;
}

TEST_F(PublishThreadTest, NeitherKindWritesTheIndexPageAndEnds) {
  conf.PublishFlash = false;
  Publish();
  EXPECT_EQ(ReadWholeFile(TourDir() / "index.html"), kIndexPage);
  EXPECT_FALSE(fs::exists(TourDir() / "Flash"));
  EXPECT_FALSE(fs::exists(TourDir() / "Html5"));
  // With no kind to write, no percentages come between: the closing event carries the 100 itself.
  ASSERT_EQ(sink.received.size(), 2u);
  EXPECT_EQ(sink.received[0].code, qvEVENT_PROGRESS_OVER);
  EXPECT_EQ(sink.received[0].percent, 100);
  EXPECT_EQ(sink.received[1].code, qvEVENT_OPEN_FOLDER);

  // Again: the dialog of the second run must close too, though 100 was the last percentage.
  sink.received.clear();
  Publish();
  EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1);
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
}

TEST_F(PublishThreadTest, TheSoundGoesWithTheFlashTourOnlyWhenAskedFor) {
  const fs::path sound = temp.path() / "music" / "Wind Ü.mp3";
  fs::create_directories(sound.parent_path());
  WriteFileReplacing(sound, "ID3 sound bytes");
  conf.SoundFn = wxString::FromUTF8(sound.string());
  for (bool apply : {true, false}) {
    SCOPED_TRACE(apply);
    // The tour is removed between the rounds. Otherwise the sound copied in the first would still
    // lie there in the second, and its absence could not be checked.
    fs::remove_all(TourDir());
    conf.Sound2Flash = apply;
    Publish();
    const fs::path copied = TourDir() / "Flash" / "Wind Ü.mp3";
    EXPECT_EQ(fs::exists(copied), apply);
    if (apply) {
      EXPECT_EQ(ReadWholeFile(copied), "ID3 sound bytes");
    }
    // The scene names the sound by its bare file name, since the copy lies beside the XML. When
    // the sound is not asked for the element is still written, but empty, so the positions of the
    // later elements do not move.
    EXPECT_EQ(readScene(TourDir() / "Flash" / "Pano.xml")[0],
              std::make_pair(std::string("sound"), std::string(apply ? "Wind Ü.mp3" : "")));
  }
  EXPECT_TRUE(messages.messages().empty());
}

// The limit on a name counts bytes of UTF-8 and not characters: 241 letters are refused, and so
// are 81 characters of three bytes, which make 243. The longest that passes, 240 bytes, has its
// own test further down.
TEST_F(PublishThreadTest, ANameThatIsNotOneComponentIsRefusedAndNothingIsWritten) {
  std::string wide;  // 81 three-byte characters: 243 bytes
  for (int i = 0; i < 81; ++i) wide += "東";
  for (const std::string& name : {std::string("../x"), std::string("a/b"), std::string(),
                                 std::string(".."), std::string("."), std::string("a\\b"),
                                 std::string("tab\there"), std::string("/abs"),
                                 std::string(241, 'n'), std::string(300, 'n'), wide}) {
    SCOPED_TRACE(name);
    sink.received.clear();
    conf.PublishName = wxString::FromUTF8(name);
    conf.PublishHtml5 = true;
    // The check is asked directly as well as through a job, so a name that the static function
    // refuses is also shown to be refused by the publish itself.
    EXPECT_FALSE(CPublishThread::IsValidTourName(conf.PublishName));
    {
      app_test::UiMessageRecorder recorder;
      Publish();
      EXPECT_EQ(recorder.messages(), std::vector<std::string>{"#0002001 Invalid file name or path."});
    }
    EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1) << "the dialog closes";
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    // The empty braces stand for the end iterator, so this lists the whole temporary folder. Even
    // the output folder must be absent, which shows that the name is checked before a folder is
    // made.
    std::vector<fs::path> entries(fs::directory_iterator(temp.path()), {});
    EXPECT_EQ(entries, std::vector<fs::path>{resources}) << "nothing beside the resources";
  }
}

// Finds the call in the page and decodes the string literal that follows it, as a script engine
// would read it. A page without the call gives a marker text instead, which then appears in the
// failed comparison.
std::string iniFileOf(const std::string& page) {
  const std::string call = "so.addVariable(\"iniFile\", ";
  const std::size_t at = page.find(call);
  return at == std::string::npos ? "<no iniFile>" : tour_test::DecodeJsString(page, at + call.size());
}

// An HTML parser ends a script at its closing tag even inside a quoted string, so escaping the
// quotes is not enough. The text must decode to exactly what went in, yet the raw tag must not
// occur in the page. These names contain slashes, which a tour name may not, so the page function
// is called directly.
TEST(FlashPage, QuotesAndMarkupStayInsideThePageScriptString) {
  app_test::EnsureWx();
  for (const char* xml : {"a\"b</x>.xml", "back\\slash'.xml", "</script><script>alert(1)//.xml"}) {
    SCOPED_TRACE(xml);
    const std::string page = CPublishThread::FlashPageText(640, 480, xml);
    EXPECT_EQ(iniFileOf(page), xml);
    EXPECT_EQ(page.find("</x>"), std::string::npos);
    EXPECT_EQ(page.find("</script><script>"), std::string::npos);
  }
}

TEST_F(PublishThreadTest, QuotesAndMarkupInTheNameStayInsideThePageScriptString) {
  // The same concern through a whole publish, with a name that the name check lets through: quotes
  // and angle brackets, but no slash. It has to survive as folder name, file name, page script and
  // XML text alike.
  const std::string name = "a\"b<x>'c";
  conf.PublishName = wxString::FromUTF8(name);
  Publish();
  const fs::path flash = TourDir(name) / "Flash";
  EXPECT_EQ(iniFileOf(ReadWholeFile(flash / (name + ".html"))), name + ".xml");
  EXPECT_EQ(readScene(flash / (name + ".xml"))[1].second, name);
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
}

TEST_F(PublishThreadTest, UnicodeNamesSurviveInPathsXmlAndPage) {
  const std::string name = "Grüße 東京";
  conf.PublishName = wxString::FromUTF8(name);
  Publish();
  const fs::path flash = TourDir(name) / "Flash";
  EXPECT_TRUE(fs::exists(flash / (name + ".html")));
  EXPECT_TRUE(fs::exists(flash / "scene" / (name + ".jpg")));
  // The name is looked for as plain UTF-8 between quotes, so a page that wrote these letters as
  // numeric escapes would fail here, although a browser would read the same name.
  EXPECT_NE(ReadWholeFile(flash / (name + ".html")).find("\"" + name + ".xml\""),
            std::string::npos);
  const auto scene = readScene(flash / (name + ".xml"));
  EXPECT_EQ(scene[1].second, name);
  EXPECT_EQ(scene[13].second, "scene/" + name + ".jpg");
  EXPECT_EQ(sink.received.back().text, TourDir(name).string());
}

// The links lie at places where the job writes files. A write that opened the path would go
// through the link and change the file outside; here the link itself must give way to an ordinary
// file. A link in place of a folder is handled differently and is refused, as the next test shows.
TEST_F(PublishThreadTest, LinksPlantedInTheTourAreReplacedNotFollowed) {
  const fs::path outside = temp.path() / "victim.txt";
  WriteFileReplacing(outside, "keep me");
  fs::create_directories(TourDir() / "Flash");
  fs::create_symlink(outside, TourDir() / "index.html");
  fs::create_symlink(outside, TourDir() / "Flash" / "Pano.html");
  Publish();
  EXPECT_EQ(ReadWholeFile(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(TourDir() / "index.html"));
  EXPECT_EQ(ReadWholeFile(TourDir() / "index.html"), kIndexPage);
  EXPECT_FALSE(fs::is_symlink(TourDir() / "Flash" / "Pano.html"));
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
}

TEST_F(PublishThreadTest, ATourFolderLinkedOutOfThePublishFolderIsRefused) {
  const fs::path elsewhere = temp.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(TourDir().parent_path());
  // The tour folder itself is the link, so whatever the job wrote below it would land in the other
  // folder. That one must still be empty afterwards.
  fs::create_directory_symlink(elsewhere, TourDir());
  Publish();
  EXPECT_TRUE(fs::is_empty(elsewhere));
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].rfind("#0002001 Invalid file name or path.", 0), 0u);
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
  EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1);
}

TEST_F(PublishThreadTest, AMissingOrBrokenPanoramaGivesOneMessageAndNoFolderToOpen) {
  const fs::path broken = temp.path() / "broken.jpg";
  WriteFileReplacing(broken, "not a JPEG");
  for (const fs::path& pano : {temp.path() / "missing.jpg", broken}) {
    SCOPED_TRACE(pano);
    sink.received.clear();
    conf.PanoFileName = wxString::FromUTF8(pano.string());
    // Both kinds need the panorama, yet one message is expected and not one for each. It names the
    // file and the first kind, Flash, whose page must not have been written either.
    conf.PublishHtml5 = true;
    app_test::UiMessageRecorder recorder;
    Publish();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_NE(recorder.messages()[0].find(pano.string()), std::string::npos);
    EXPECT_NE(recorder.messages()[0].find("Flash"), std::string::npos);
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1) << "the dialog closes";
    EXPECT_FALSE(fs::exists(TourDir() / "Flash" / "Pano.html"));
  }
}

TEST_F(PublishThreadTest, ACancelEndsQuietly) {
  // The cancel is set before the job starts. The body is called here without Publish, because
  // Publish ends with Flush, and Resume has to come between the two.
  worker.Cancel();
  {
    CPublishThread thread(conf, &worker, resources);
    thread.Entry();
  }
  worker.Resume();
  Flush();
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
  EXPECT_FALSE(fs::exists(TourDir() / "Flash" / "scene" / "Pano.jpg"));
}

TEST_F(PublishThreadTest, RunsDetachedAndEndsWithTheFolder) {
  // A detached wxThread deletes itself when its body ends, so the pointer is neither used nor
  // deleted after Run.
  CPublishThread* thread = new CPublishThread(conf, &worker, resources);
  ASSERT_EQ(thread->Run(), wxTHREAD_NO_ERROR);
  // The job now runs on a thread of its own while its events are handled on this one, so the test
  // has to keep pumping. The folder event is the last that a successful job sends, so by then the
  // files are in place.
  ASSERT_TRUE(app_test::PumpUntil([&] { return Count(qvEVENT_OPEN_FOLDER) == 1; },
                                  std::chrono::seconds(60)));
  EXPECT_TRUE(fs::exists(TourDir() / "Flash" / "scene" / "Pano.jpg"));
}

TEST(TourXml, CubeStripsAndNumbersInAnyLocale) {
  app_test::EnsureWx();
  PublishConf conf;
  struct Case {
    int panoType;
    const char* written;
  } types[] = {{1, "0"}, {2, "1"}, {0, "1"}};
  // The number in the settings and the one in the file differ: 1 is written as 0, while 2 and 0
  // are both written as 1.
  for (const Case& c : types) {
    conf.PanoType = c.panoType;
    xml::XmlDocument doc;
    doc.Parse(CPublishThread::TourXmlText(conf));
    EXPECT_EQ(doc.Root("Root").Child("Scene").Child("PanoType").Text(), c.written);
  }

  // Sets the C library's locale and the C++ one, since number formatting may go through either.
  // Making the C++ locale by name throws when it is not installed, so it is tried only after the
  // first call has succeeded.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (comma) std::locale::global(std::locale("de_DE.UTF-8"));
  conf.PanInit = -67.5;
  conf.TiltInit = 1.0 / 3.0;
  conf.FovMax = 123456789.0;
  const std::string text = CPublishThread::TourXmlText(conf);
  // Both locales go back before a check or a skip can leave the test, so the tests that follow are
  // not run with a decimal comma.
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());
  if (!comma) GTEST_SKIP() << "no decimal-comma locale installed";
  xml::XmlDocument doc;
  doc.Parse(text);
  xml::XmlElement scene = doc.Root("Root").Child("Scene");
  EXPECT_EQ(scene.Child("pan").Text(), "-67.5");
  EXPECT_EQ(scene.Child("tilt").Text(), "0.333333");
  // Six significant digits with an exponent of three digits: 123456789 becomes 1.23457e+008, where
  // printf in glibc would write e+08. For the same reason 1/3 is expected as 0.333333.
  EXPECT_EQ(scene.Child("maxFov").Text(), "1.23457e+008");
}

// Small panoramas of their own, where the HTML5 faces are cut (the shared one is large).
fs::path smallPano(const fs::path& dir, int width, int height, const std::string& name = "small.jpg") {
  wxImage image(width, height);
  image.SetRGB(wxRect(0, 0, width, height / 2), 200, 40, 40);
  // The lower half takes the rest of the height, so an odd height leaves no unpainted row: 201
  // rows are split into 100 and 101.
  image.SetRGB(wxRect(0, height / 2, width, height - height / 2), 40, 40, 200);
  const fs::path p = dir / name;
  // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(p.string()), wxBITMAP_TYPE_JPEG));
  return p;
}

std::vector<std::string> treeOf(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error code forms are used, so a folder that is missing or cannot be read ends the walk
  // instead of throwing. A missing folder gives an empty list.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(fs::relative(it->path(), dir).string() +
                  (it->is_symlink() ? "@" : it->is_directory() ? "/" : ""));
  // Names end in @ for a link and / for a folder, with the link tested first because the folder
  // test follows links. Later tests skip the entries ending in / when they compare bytes.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(PublishThreadTest, TheLongestNameTheSystemTakesIsPublishedWhole) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  std::string wide;  // 80 three-byte characters: 240 bytes
  for (int i = 0; i < 80; ++i) wide += "東";
  // 240 letters and 80 characters of three bytes are both exactly 240 bytes. With the longest
  // ending checked here, _5.jpg, a name comes to 246 bytes, still within the 255 that Linux file
  // systems commonly allow.
  for (const std::string& name : {std::string(240, 'n'), wide}) {
    SCOPED_TRACE(name.size());
    conf.PublishName = wxString::FromUTF8(name);
    EXPECT_TRUE(CPublishThread::IsValidTourName(conf.PublishName));
    sink.received.clear();
    Publish();
    EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
    EXPECT_TRUE(fs::is_regular_file(TourDir(name) / "Flash" / (name + ".html")));
    EXPECT_TRUE(fs::is_regular_file(TourDir(name) / "Html5" / "VTscene" / name / "Ipad" /
                                    (name + "_5.jpg")));
  }
}

TEST_F(PublishThreadTest, APathTooLongForTheSystemEndsWithAMessageAndClosesTheDialog) {
  std::string deep = (temp.path() / "").string();
  while (deep.size() < 4200) deep += std::string(200, 'd') + "/";
  // The folders have 200 letters each, which is allowed for a single name; it is the whole path,
  // at 4200 bytes or more, that passes the 4096 Linux takes. The path stays text here and no such
  // folder is made by the test.
  conf.PublishDir = wxString::FromUTF8(deep);
  conf.PublishHtml5 = true;
  // Filesystem calls report such a path by throwing. The job has to catch that itself and still
  // close the dialog, since on a real thread nobody above Entry would handle it.
  EXPECT_NO_THROW(Publish());
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_EQ(messages.messages()[0].rfind("#0002001 Invalid file name or path.", 0), 0u);
  EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1);
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
}

TEST_F(PublishThreadTest, LinksPlantedAtTheTourFoldersAreRefusedAndNamed) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  const fs::path elsewhere = temp.path() / "elsewhere";
  // The places go from the two kinds down to a folder three levels inside Html5, so a check of the
  // top folders alone would not pass.
  const char* const places[] = {"Flash", "Html5", "Flash/scene", "Html5/js", "Html5/VTscene",
                                "Html5/VTscene/Pano", "Html5/VTscene/Pano/Ipad"};
  for (const char* place : places) {
    SCOPED_TRACE(place);
    // Removing a tree deletes a link and not what it points to, so the folder outside is cleared
    // separately. Each round then starts with exactly one planted link.
    fs::remove_all(temp.path() / "output");
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const fs::path link = TourDir() / place;
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    sink.received.clear();
    app_test::UiMessageRecorder recorder;
    Publish();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing written through the link";
    ASSERT_EQ(recorder.messages().size(), 1u);
    // The message has to give the link at its final place in the tour, also when the job has been
    // writing its files in another folder.
    EXPECT_NE(recorder.messages()[0].find(link.string() + "\" is a link"), std::string::npos)
        << recorder.messages()[0];
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    EXPECT_EQ(Count(qvEVENT_PROGRESS_OVER), 1);
    // The job refuses the link but does not delete it, as it may be the user's own.
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // The tour folder itself, even when its link stays inside the publish folder.
  fs::remove_all(temp.path() / "output");
  fs::create_directories(temp.path() / "output" / "inside");
  fs::create_directory_symlink(temp.path() / "output" / "inside", TourDir());
  app_test::UiMessageRecorder recorder;
  Publish();
  EXPECT_TRUE(fs::is_empty(temp.path() / "output" / "inside"));
  // The pair of checks matches the rounds above: one message for the whole job, naming the tour
  // folder as the link.
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_NE(recorder.messages()[0].find(TourDir().string() + "\" is a link"), std::string::npos);
}

TEST_F(PublishThreadTest, AKindThatFailsKeepsWhatWasThereAndLeavesNothingHalfWritten) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  Publish();  // the earlier tour
  ASSERT_TRUE(messages.messages().empty());
  // A file that no publish writes. It is put in before the listing is taken, so its loss would
  // show both in the tree and in its text. The temporary stream closes at the end of the
  // statement, which writes the text out.
  std::ofstream(TourDir() / "Html5" / "notes.txt") << "the user's own";
  const std::vector<std::string> before = treeOf(TourDir());

  // A panorama of another shape, so that a face that changed would show.
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  // One resource is taken away for each kind, so once the first kind fails and once the second,
  // when the Flash part may already have been written. In both cases neither part of the tour may
  // change.
  const struct {
    const char* name;
    const char* removedResource;
    const char* failedKind;
  } cases[] = {
      {"the HTML5 viewer is missing", "VTload.js", "Html5"},
      {"the Flash page script is missing", "swfObject.js", "Flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string oldFace = ReadWholeFile(TourDir() / "Html5/VTscene/Pano/Ipad/Pano_0.jpg");
    const std::string oldScene = ReadWholeFile(TourDir() / "Flash/scene/Pano.jpg");
    const std::string kept = ReadWholeFile(resources / c.removedResource);
    fs::remove(resources / c.removedResource);
    sink.received.clear();
    app_test::UiMessageRecorder recorder;
    Publish();
    // Put back before the checks, so that the next round lacks its own resource and no other.
    WriteFileReplacing(resources / c.removedResource, kept);
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_NE(recorder.messages()[0].find(c.removedResource), std::string::npos);
    // A part is written in a hidden folder first, named with a dot, the kind and another dot, as
    // in /.Html5. followed by more. The user should read the path of the tour and not one that is
    // gone by then.
    EXPECT_EQ(recorder.messages()[0].find("/." + std::string(c.failedKind) + "."),
              std::string::npos) << "the staging folder is not shown: " << recorder.messages()[0];
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    EXPECT_EQ(treeOf(TourDir()), before) << "no staging folder, nothing new or gone";
    // The part that was written stays out too: never two panoramas in one tour.
    EXPECT_TRUE(ReadWholeFile(TourDir() / "Html5/VTscene/Pano/Ipad/Pano_0.jpg") == oldFace);
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print the bytes of both
    // pictures.
    EXPECT_TRUE(ReadWholeFile(TourDir() / "Flash/scene/Pano.jpg") == oldScene);
    EXPECT_NE(recorder.messages()[0].find("the earlier tour in \"" + TourDir().string() +
                                          "\" is kept whole"),
              std::string::npos) << recorder.messages()[0];
    EXPECT_EQ(ReadWholeFile(TourDir() / "Html5" / "notes.txt"), "the user's own");
  }
}

TEST_F(PublishThreadTest, ANewTourThatFailsOrIsCancelledLeavesNoFolder) {
  const fs::path broken = temp.path() / "broken.jpg";
  WriteFileReplacing(broken, "not a JPEG");
  conf.PublishHtml5 = true;
  conf.PanoFileName = wxString::FromUTF8(broken.string());
  Publish();
  EXPECT_EQ(messages.messages().size(), 1u);
  EXPECT_FALSE(fs::exists(TourDir()));
  // The publish folder itself was made and may stay, but neither the tour nor a hidden folder is
  // left in it.
  EXPECT_TRUE(fs::is_empty(temp.path() / "output"));

  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  // The second half has a good panorama and stops for the cancel instead, so the same clean-up is
  // checked on the path without an error.
  worker.Cancel();
  {
    CPublishThread thread(conf, &worker, resources);
    thread.Entry();
  }
  worker.Resume();
  Flush();
  EXPECT_FALSE(fs::exists(TourDir()));
}

TEST_F(PublishThreadTest, AFullDiskKeepsTheEarlierTourAndSaysWhy) {
  app_test::SmallDisk disk;
  SKIP_WITHOUT_SMALL_DISK(disk);
  conf.PublishDir = wxString::FromUTF8((disk.root() / "").string());
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  // The earlier tour is published while the disk still has room; the filling starts only after its
  // listing and its bytes have been taken.
  Publish();
  ASSERT_TRUE(messages.messages().empty()) << messages.messages()[0];
  const fs::path tour = disk.root() / "Pano";
  const std::vector<std::string> before = treeOf(tour);
  std::vector<std::string> contents;
  // Holds the files in the order of the listing with the folders left out. The comparison below
  // walks the same list with the same rule, which keeps its index in step.
  for (const std::string& f : before)
    if (f.back() != '/') contents.push_back(ReadWholeFile(tour / f));

  // Noise: its scene and faces need more room than is left.
  wxImage noise(1600, 800);
  unsigned char* p = noise.GetData();
  // A fixed formula instead of a random source: neighbouring bytes differ widely, so the JPEG
  // stays large, and each run gets the same picture.
  for (long i = 0; i < 3L * 1600 * 800; ++i) p[i] = static_cast<unsigned char>((i * 7919) ^ (i >> 5));
  const fs::path big = temp.path() / "noise.jpg";
  ASSERT_TRUE(noise.SaveFile(wxString::FromUTF8(big.string()), wxBITMAP_TYPE_JPEG));
  conf.PanoFileName = wxString::FromUTF8(big.string());
  // With the most room the Flash part is written whole and only the HTML5 part runs out: the
  // Flash part must not move in alone.
  for (std::uintmax_t left : {std::uintmax_t(8) * 1024, std::uintmax_t(160) * 1024,
                              std::uintmax_t(700) * 1024, std::uintmax_t(1300) * 1024}) {
    SCOPED_TRACE(left);
    // The room left grows from 8 KiB to 1300 KiB over the rounds, so the job fails at different
    // points of its work. Each round can reuse the one earlier tour because the round before had
    // to leave it unchanged.
    disk.FillLeaving(left);
    sink.received.clear();
    app_test::UiMessageRecorder recorder;
    Publish();
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_NE(recorder.messages()[0].find("No space left on device"), std::string::npos)
        << recorder.messages()[0];
    EXPECT_NE(recorder.messages()[0].find("is kept whole"), std::string::npos)
        << recorder.messages()[0];
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    EXPECT_EQ(treeOf(tour), before);
    std::size_t i = 0;
    for (const std::string& f : before)
      if (f.back() != '/') {
        // The index moves on only for files, as when the list was filled. The listings were
        // compared just before, so a file that is missing shows there first.
        EXPECT_TRUE(ReadWholeFile(tour / f) == contents[i++]) << f;
      }
  }
}

}  // namespace

namespace {

using publish_test::setImmutable;

// Here the new tour is staged without trouble and the failure comes during the moves, when some
// files may already have changed places. What has moved must then be moved back.
TEST_F(PublishThreadTest, AFileThatCannotBeReplacedLeavesTheWholeEarlierTour) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  Publish();  // the earlier tour
  ASSERT_TRUE(messages.messages().empty()) << messages.messages()[0];
  std::ofstream(TourDir() / "Html5" / "notes.txt") << "the user's own";
  std::ofstream(TourDir() / "notes.txt") << "the user's own too";
  const std::vector<std::string> before = treeOf(TourDir());
  std::vector<std::string> contents;
  for (const std::string& f : before)
    if (f.back() != '/') contents.push_back(ReadWholeFile(TourDir() / f));
  // Tries the flag once and takes it off again below, since setting it needs a special right and a
  // file system that knows it. Without either, the failure cannot be provoked and the test is
  // skipped.
  if (!setImmutable(TourDir() / "index.html", true))
    GTEST_SKIP() << "this file system or user cannot make a file immutable";
  setImmutable(TourDir() / "index.html", false);
  const std::string oldScene = ReadWholeFile(TourDir() / "Flash/scene/Pano.jpg");

  // A panorama of another shape, so that every face and the scene change. The files move in
  // the order index page, Flash, HTML5: the last case fails after the others have moved.
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  for (const char* locked : {"index.html", "Flash/scene/Pano.jpg", "Html5/VTscene/Pano/Iphone/Pano_5.jpg"}) {
    SCOPED_TRACE(locked);
    const fs::path file = TourDir() / locked;
    ASSERT_TRUE(setImmutable(file, true));
    sink.received.clear();
    app_test::UiMessageRecorder recorder;
    Publish();
    // Cleared before the first check that can leave the test. A file with the flag still on could
    // not be deleted with the temporary folder, and would also fail the next round.
    setImmutable(file, false);
    ASSERT_EQ(recorder.messages().size(), 1u);
    // The message names the very file that could not be replaced, by its path in the tour.
    EXPECT_NE(recorder.messages()[0].find("cannot replace \"" + file.string() + "\""), std::string::npos)
        << recorder.messages()[0];
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    EXPECT_EQ(treeOf(TourDir()), before) << "no staging or aside folder, nothing new or gone";
    std::size_t i = 0;
    for (const std::string& f : before)
      if (f.back() != '/') {
        EXPECT_TRUE(ReadWholeFile(TourDir() / f) == contents[i++]) << f << " is not as it was";
      }
  }
  // Once the file may be replaced again, the new tour lands whole.
  sink.received.clear();
  // Shows that the failed rounds left nothing behind that would hinder a later publish, and that
  // the new panorama really gives another scene; otherwise the unchanged bytes above would prove
  // nothing.
  Publish();
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
  EXPECT_NE(ReadWholeFile(TourDir() / "Flash/scene/Pano.jpg"), oldScene);
}

// Every file of the tour with its bytes; the program's folders beside it (hidden) left out.
std::map<std::string, std::string> tourFiles(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // The test looks at the first letter of the path relative to dir, so everything below a hidden
    // folder at the top is skipped: .tour.x/index.html begins with a dot too. A hidden file deeper
    // down, as in Flash/.x, would be kept.
    if (entry.is_regular_file() && name.rfind(".", 0) != 0) files[name] = ReadWholeFile(entry.path());
  }
  return files;
}

// While the user is asked whether to cancel the publishing, it waits: yes lands nothing of the
// new tour, no lets it land.
TEST_F(PublishThreadTest, AHeldPublishLandsNothingUntilTheAnswer) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  Publish();  // the earlier tour
  const std::vector<std::string> before = treeOf(TourDir());
  const auto earlier = tourFiles(TourDir());
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "yes: cancel" : "no: go on");
    sink.received.clear();
    // The hold is set before the thread starts, so the job cannot get past the waiting point
    // before the test has looked.
    worker.Hold();
    std::thread job([&] {
      CPublishThread thread(conf, &worker, resources);
      thread.Entry();
    });
    // The condition is never true, so this simply pumps events for half a second and gives the job
    // time to reach its hold. The result says nothing and is ignored.
    app_test::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(tourFiles(TourDir()) == earlier) << "the tour changed while held";
    // The cancel comes before the release, so the job finds it on waking. In the other order it
    // could go on and move the tour in before the cancel was set.
    if (cancel) worker.Cancel();
    worker.Release();
    job.join();
    // The cancel would otherwise stay on the worker, which is shared by both rounds, and the
    // marker in Flush is sent after it is cleared.
    worker.Resume();
    Flush();
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), cancel ? 0 : 1);
    if (cancel) {
      EXPECT_EQ(treeOf(TourDir()), before) << "nothing new, nothing left beside the tour";
      EXPECT_TRUE(tourFiles(TourDir()) == earlier);
    } else {
      EXPECT_NE(ReadWholeFile(TourDir() / "Flash/scene/Pano.jpg"), earlier.at("Flash/scene/Pano.jpg"));
    }
  }
}

// Two copies of the program publish into one new tour folder at once: the one that comes to
// move in second finds the other's tour there, says so and replaces nothing.
TEST_F(PublishThreadTest, ATourPublishedMeanwhileByAnotherCopyIsNotReplaced) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  // The first job is held after it has seen that there is no tour yet and before it moves its own
  // in. That makes the overlap certain instead of a matter of timing.
  worker.Hold();
  std::thread job([&] {
    CPublishThread thread(conf, &worker, resources);
    thread.Entry();
  });
  // It has looked at the folder once its parts are being staged.
  ASSERT_TRUE(app_test::PumpUntil([&] {
    // The folder may not exist yet and may change while it is read, so errors count as not yet and
    // the pump tries again. The hidden .tour. folder is the sign that the first job has begun
    // staging.
    std::error_code ec;
    if (!fs::is_directory(TourDir(), ec)) return false;
    for (const auto& entry : fs::directory_iterator(TourDir(), ec))
      if (entry.path().filename().string().rfind(".tour.", 0) == 0) return true;
    return false;
  }));
  // The second copy needs a sink and a worker of its own, because the fixture's worker is on hold.
  // Its events stay apart from those counted below.
  RecordingSink otherSink;
  ProgressThrdExt otherWorker{&otherSink};
  otherWorker.Start(true);
  PublishConf otherConf = conf;
  otherConf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  {
    CPublishThread other(otherConf, &otherWorker, resources);
    // Runs on this thread and is finished on return, so the tour of the second copy is whole
    // before the first job is let go.
    other.Entry();
  }
  ASSERT_TRUE(messages.messages().empty()) << messages.messages()[0];
  const auto others = tourFiles(TourDir());
  worker.Release();
  job.join();
  // The refusal reaches the user through the window's queue, a turn after the thread ends.
  EXPECT_TRUE(app_test::PumpUntil([&] { return !messages.messages().empty(); }));
  Flush();
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0) << "told it was published";
  ASSERT_EQ(messages.messages().size(), 1u);
  EXPECT_NE(messages.messages()[0].find("another publish put a tour into \"" + TourDir().string()),
            std::string::npos) << messages.messages()[0];
  EXPECT_TRUE(tourFiles(TourDir()) == others) << "the other copy's tour was replaced";
  // Neither copy may leave a hidden folder behind, the refused one included, though its staged
  // files were never used.
  for (const auto& entry : fs::directory_iterator(TourDir()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " is left";
}

// Folders of the user's in the tour folder, named as the program names the folders it writes
// a tour into, stay with everything in them however old they are.
TEST_F(PublishThreadTest, FoldersOfTheUsersNamedLikeTheProgramsStay) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  Publish();
  // The names follow the pattern of the program's own folders, down to six characters after the
  // second dot in most of them. None holds the .velmora-made file that the journal test puts into
  // its folder.
  const std::vector<std::string> names = {".tour.backup", ".Html5.notes1", ".Flash.abcdef",
                                          ".replaced.qwerty"};
  const auto hoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const std::string& name : names) {
    fs::create_directory(TourDir() / name);
    WriteFileReplacing(TourDir() / name / "mine.txt", "the user's " + name);
    // Set after the file is written, because adding a file changes the folder's own time. Two
    // hours back makes the folders look like leftovers to a clean-up that went by age.
    fs::last_write_time(TourDir() / name, hoursAgo);
  }
  conf.PublishHtml5 = true;
  // Published twice, so that neither the first pass nor one that meets its results takes the
  // folders away.
  for (int republish = 0; republish < 2; ++republish) Publish();
  EXPECT_TRUE(messages.messages().empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_directory(TourDir() / name));
    EXPECT_EQ(ReadWholeFile(TourDir() / name / "mine.txt"), "the user's " + name);
  }
}

// The hooks are plain functions and cannot carry a value, so the step goes through this global. It
// is set in the child after the fork, which leaves the parent's copy at -1.
int g_stopAtStep = -1;
void stopDead(int step) {
  // _exit ends the process at once, without destructors or exit handlers, so nothing is tidied up,
  // much as after a kill. Status 3 tells this end from the 0 of a child that got through its
  // moves.
  if (step == g_stopAtStep) _exit(3);
}

// A republish killed half-way through its moves leaves a mix of two tours; the next publish
// into the folder undoes it before anything else, and leaves a whole tour and nothing beside.
TEST_F(PublishThreadTest, APublishCutShortInItsMovesIsUndoneByTheNext) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  Publish();  // the earlier tour
  const auto earlier = tourFiles(TourDir());
  // Keeps the settings for the first folder, since conf is pointed elsewhere to make the new tour
  // and is put back later.
  const PublishConf here = conf;
  conf.PublishDir = wxString::FromUTF8((temp.path() / "elsewhere" / "").string());
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  Publish();  // the new tour, made elsewhere
  const fs::path made = temp.path() / "elsewhere" / "Pano";
  const auto newer = tourFiles(made);

  // Staged as the publishing thread stages it, and moved in by a process killed half-way.
  std::vector<tour_folders::StagedPart> parts;
  // The staging folders are made inside the tour folder itself. The part named tour carries just
  // the index page and goes to the top; the two kinds go to their own subfolders.
  const fs::path staged = tour_folders::MakeStagingFolder(TourDir(), "tour");
  fs::copy_file(made / "index.html", staged / "index.html");
  parts.push_back({staged, TourDir()});
  for (const char* kind : {"Flash", "Html5"}) {
    const fs::path part = tour_folders::MakeStagingFolder(TourDir(), kind);
    fs::copy(made / kind, part, fs::copy_options::recursive);
    parts.push_back({part, TourDir() / kind});
  }
  // The child has its own memory but works on the same files, so the step and hook set there do
  // not affect the parent, while the moves are real.
  const pid_t child = ::fork();
  if (child == 0) {
    // The step is the number of files in the new tour. That it falls before the end is not taken
    // for granted: the exit status and the mixed tree are both checked below.
    g_stopAtStep = static_cast<int>(newer.size());
    tour_folders::SetMoveStepHook(&stopDead);
    // An exception must not travel up into the test framework, where the child would go on as a
    // second test run. Ending by _exit also keeps it from running the fixture's destructors and
    // deleting the folder the parent still uses.
    try {
      tour_folders::MoveIntoPlace(parts, TourDir());
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "not killed on the way";
  const auto mixed = tourFiles(TourDir());
  // Has to differ from both tours, or the next publish would have nothing to undo and the test
  // would pass without meaning.
  EXPECT_TRUE(mixed != earlier && mixed != newer) << "the kill left one whole tour";

  conf = here;
  // The same panorama that made the tour elsewhere. The publish is therefore expected to give the
  // same bytes, and the result can be compared with that tour as a whole.
  conf.PanoFileName = wxString::FromUTF8((temp.path() / "other.jpg").string());
  sink.received.clear();
  Publish();
  EXPECT_TRUE(messages.messages().empty());
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
  EXPECT_TRUE(tourFiles(TourDir()) == newer);
  for (const auto& entry : fs::directory_iterator(TourDir()))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path() << " is left";
}


// A journal of moves left in the tour folder that cannot be read is set aside: the tour is
// written, and the user is told where the earlier files it kept wait.
TEST_F(PublishThreadTest, AJournalThatCannotBeReadIsSetAsideAndTheTourIsWritten) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  Publish();
  const fs::path aside = TourDir() / ".replaced.abc123";
  fs::create_directory(aside);
  // The folder is built by hand to look like one left by an interrupted publish: this file, an
  // earlier page that was moved aside, and a journal whose text breaks off in the middle of a
  // string.
  WriteFileReplacing(aside / ".velmora-made", "");
  WriteFileReplacing(aside / "index.html", "the earlier index page");
  WriteFileReplacing(aside / ".velmora-moves", "{\"staged\": [\"cut sho");
  sink.received.clear();
  Publish();
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
  EXPECT_EQ(ReadWholeFile(TourDir() / "index.html"), kIndexPage);
  // The folder keeps the ending of its name and changes the first part, from .replaced.abc123 to
  // .earlier.abc123. The page inside must survive, for without a readable journal its place is not
  // known.
  const fs::path kept = TourDir() / ".earlier.abc123";
  EXPECT_EQ(ReadWholeFile(kept / "index.html"), "the earlier index page");
  ASSERT_EQ(messages.messages().size(), 1u);
  // The job succeeds and still shows a message, so this text comes in addition to the folder event
  // and not instead of it.
  EXPECT_EQ(messages.messages()[0].rfind("#0012006 ", 0), 0u) << messages.messages()[0];
  EXPECT_NE(messages.messages()[0].find("wait in \"" + kept.string() + "\""), std::string::npos)
      << messages.messages()[0];
  sink.received.clear();
  Publish();
  // The count is still the one from the first publish, as the recorder was not cleared: the
  // renamed folder is not reported again.
  EXPECT_EQ(messages.messages().size(), 1u) << "told once";
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
}

// Lets the plain hook function reach the worker of the running test, so it has to be set before
// the hook is installed.
ProgressThrdExt* g_cancelling = nullptr;
void cancelWhenBusy(int) { g_cancelling->Cancel(); }
void stopSelf(int step) {
  // Stops the process without ending it, unlike stopDead. It stays alive in the middle of its
  // moves and still holds the folder, until the test kills it.
  if (step == g_stopAtStep) ::raise(SIGSTOP);
}

// A publish into a folder that another publish holds in the middle of its moves waits for it;
// a cancel ends the wait and lands nothing. Once the other is gone, the next publish undoes
// what it left and lands whole.
TEST_F(PublishThreadTest, APublishWaitsForAnotherInTheSameFolderAndACancelEndsTheWait) {
  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 400, 200).string());
  conf.PublishHtml5 = true;
  Publish();  // the earlier tour
  const auto earlier = tourFiles(TourDir());
  std::vector<tour_folders::StagedPart> parts;
  for (const char* kind : {"tour", "Flash", "Html5"}) {
    const fs::path part = tour_folders::MakeStagingFolder(TourDir(), kind);
    const fs::path from = std::string(kind) == "tour" ? TourDir() : TourDir() / kind;
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
      const fs::path rel = fs::relative(entry.path(), from);
      // The walk over the tour folder also meets the staging folder just made there, which the
      // leading dot leaves out. For the tour part everything but the index page is skipped, as the
      // two kinds bring the rest.
      if (rel.string()[0] == '.' || (std::string(kind) == "tour" && rel.string() != "index.html"))
        continue;
      // The walk gives a folder before its contents, so the place for a file exists when it is
      // written. The files get a recognisable text instead of pictures, which shows later whose
      // they are.
      if (entry.is_directory()) fs::create_directories(part / rel);
      else WriteFileReplacing(part / rel, "the other publish's " + rel.string());
    }
    parts.push_back({part, from});
  }
  const pid_t other = ::fork();
  if (other == 0) {
    g_stopAtStep = 6;
    tour_folders::SetMoveStepHook(&stopSelf);
    try {
      tour_folders::MoveIntoPlace(parts, TourDir());
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  // WUNTRACED makes the call return when the child stops as well as when it ends; without it the
  // parent would wait for ever on a stopped process.
  ASSERT_EQ(::waitpid(other, &status, WUNTRACED), other);
  ASSERT_TRUE(WIFSTOPPED(status));
  const auto during = tourFiles(TourDir());
  // Shows that the child was stopped after it had changed the tour, and not before its first move.
  EXPECT_TRUE(during != earlier);

  conf.PanoFileName = wxString::FromUTF8(smallPano(temp.path(), 600, 300, "other.jpg").string());
  sink.received.clear();
  g_cancelling = &worker;
  // The hook is called when the folder is found busy. It cancels at once, so the wait ends by
  // itself and the test does not hang on a process that will not move.
  tour_folders::SetBusyHook(&cancelWhenBusy);
  {
    app_test::UiMessageRecorder recorder;
    {
      CPublishThread thread(conf, &worker, resources);
      thread.Entry();
    }
    // Taken off first, since the later publish in this test must not be cancelled if it finds the
    // folder busy. Then the worker is resumed, and only then are the events collected.
    tour_folders::SetBusyHook(nullptr);
    worker.Resume();
    Flush();
    EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 0);
    // Told at the first try which process holds the folder, and when it started.
    ASSERT_EQ(recorder.messages().size(), 1u);
    // The message is expected although the job was cancelled. It names the process by number,
    // which the parent knows from the fork, so the user can find the program that is in the way.
    const std::string told = recorder.messages()[0];
    EXPECT_EQ(told.rfind("#0012007 ", 0), 0u) << told;
    EXPECT_NE(told.find("\nAnother publish into \"" + TourDir().string() + "\" (process " +
                        std::to_string(other) + ", started "),
              std::string::npos)
        << told;
  }
  // Equal to the half-moved state, not to the earlier tour: a cancelled publish must not undo the
  // moves of a process that is still alive.
  EXPECT_TRUE(tourFiles(TourDir()) == during) << "the cancelled publish landed something";

  ::kill(other, SIGKILL);
  // SIGKILL also ends a stopped process. Waiting for it makes sure that it is gone before the next
  // publish looks at the folder.
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  sink.received.clear();
  Publish();
  EXPECT_TRUE(messages.messages().empty()) << messages.messages()[0];
  EXPECT_EQ(Count(qvEVENT_OPEN_FOLDER), 1);
  const auto after = tourFiles(TourDir());
  // Proves that the new tour landed and not merely that the earlier one came back. The lookup by
  // at throws if the scene is missing from either tour.
  EXPECT_NE(after.at("Flash/scene/Pano.jpg"), earlier.at("Flash/scene/Pano.jpg"));
  for (const auto& [file, text] : after)
    EXPECT_EQ(text.rfind("the other publish's", 0), std::string::npos) << file;
  // The parent has its own copy of the list, so it still knows the staging folders that the killed
  // process was given and can remove them here.
  for (const tour_folders::StagedPart& part : parts) tour_folders::RemoveOwnFolder(part.staged);
}

}  // namespace
