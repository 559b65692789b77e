/*
 * Exercises the load, save and recovery behaviour of AppConfig against real files in a temporary
 * folder. The fixture points VELMORA_HOME at that folder and builds the expected first-start text
 * from a stored template. Tests then load a file, change fields, and compare either the bytes on
 * disk or a second AppConfig read from them. Saving happens when the object is destroyed or
 * through SaveIfChanged, so the inner blocks that end a config's life are part of what is tested.
 * A last group feeds single edited elements straight to PublishConf::ReadXml, without a file.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/AppConfig.h"
#include "shell/AppPaths.h"
#include "shell/SafeFileWrite.h"
#include "settings/xml/XmlDocument.h"
#include "settings/xml/XmlError.h"
#include "tests/shell/app_shell_test_support.h"

namespace {

namespace fs = std::filesystem;

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not replaced again. The pattern must not be empty, as an empty one matches at each position
// and the loop would not end. Without a match the text stays as it is.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::string::size_type at = s.find(from); at != std::string::npos;
       at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

class AppConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_test::EnsureWx();
    // The value is copied into a string before setenv, because the pointer from getenv may become
    // invalid once the variable changes. An empty m_savedHome tells TearDown to unset the
    // variable.
    const char* home = std::getenv("VELMORA_HOME");
    if (home) m_savedHome = home;
    setenv("VELMORA_HOME", tmp.path().c_str(), 1);
    path = tmp.path() / "appconfig.xml";
  }
  void TearDown() override {
    if (m_savedHome.empty())
      unsetenv("VELMORA_HOME");
    else
      setenv("VELMORA_HOME", m_savedHome.c_str(), 1);
  }
  // The template holds placeholders for paths that differ by machine and by run. They are filled
  // in here, so the result can be compared byte for byte with a written file.
  std::string Golden() const {
    std::string text =
        ReadWholeFile(fs::path(VELMORA_SOURCE_DIR) / "tests/settings/data/appconfig_first_start.xml");
    ReplaceAll(text, "@DATA@", tmp.path().string());
    ReplaceAll(text, "@RESOURCES@", AppPaths::ResourcesDir().string());
    ReplaceAll(text, "@DOCUMENTS@", AppPaths::DocumentsDir().string());
    return text;
  }
  // Fields that depend on paths are compared with a freshly constructed AppConfig that loads
  // nothing; the others are pinned to literal values, so a changed default shows up here.
  static void ExpectDefaults(const AppConfig& c) {
    AppConfig defaults;
    EXPECT_EQ(c.m_savePanoConf.PanoFn, defaults.m_savePanoConf.PanoFn);
    EXPECT_EQ(c.m_savePanoConf.SaveWidth, 4000);
    EXPECT_EQ(c.m_savePanoConf.JPGCompression, 90);
    EXPECT_EQ(c.m_openConf.ImgsDir, defaults.m_openConf.ImgsDir);
    EXPECT_EQ(c.m_openConf.PanosFilterIndex, 0);
    EXPECT_TRUE(c.m_publishConf.PublishFlash);
    EXPECT_EQ(c.m_publishConf.PanMin, -180.0);
    EXPECT_EQ(c.m_publishConf.ViewWidth, 640);
    EXPECT_EQ(c.m_publishConf.PublishName, "Pano");
    EXPECT_EQ(c.m_publishConf.PanoFileName, defaults.m_publishConf.PanoFileName);
  }

  // googletest builds a new fixture object for each test, so each one starts with its own folder
  // and no settings file.
  app_test::TempFolder tmp;
  fs::path path;

 private:
  std::string m_savedHome;
};

TEST_F(AppConfigTest, FirstStartWritesTheDefaultsAndReadsThemBack) {
  AppConfig config;
  EXPECT_TRUE(config.Load(path));
  EXPECT_EQ(config.GetPath(), path);
  EXPECT_EQ(ReadWholeFile(path), Golden());
  // The settings file is readable and writable by its owner alone (mode 0600).
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ExpectDefaults(config);
  EXPECT_TRUE(config.m_openConf.ImgsWildcard.StartsWith(
      "JPEG Image Format(*.jpeg;*.jpg)|*.jpeg;*.jpg|Portable Network Graphics(*.png)|"));
  EXPECT_TRUE(config.m_openConf.PanosWildcard.EndsWith(
      "All Image Format|*.jpeg;*.jpg;*.png;*.tiff;*.tif;*.bmp"));
}

TEST_F(AppConfigTest, AnUnreadableFileIsKeptLoggedAndReplacedByTheDefaults) {
  const std::string good = Golden();
  // If the pattern no longer occurs in the template, the text stays valid, Load succeeds and the
  // case fails, so an outdated edit cannot pass unnoticed.
  auto edited = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    ReplaceAll(s, from, to);
    return s;
  };
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty file", ""},
      {"not well-formed", "<Root><SavePanoConf>"},
      {"another root", "<Settings />"},
      {"word for a number", edited("<SaveWidth>4000<", "<SaveWidth>wide<")},
      {"integer text missing", edited("<Bit>8</Bit>", "<Bit />")},
      {"flag as a word", edited("<PublishFlash>1<", "<PublishFlash>true<")},
      {"flag of 2", edited("<PublishQTVR>0<", "<PublishQTVR>2<")},
      {"unused element missing", edited("<Sound2Html5>0</Sound2Html5>", "")},
      {"type that is no number", edited("<PanoType>1<", "<PanoType>cube<")},
      {"section missing", edited("<OpenConf>", "<OpenConfX>")},
      {"crop flag of 2", edited("<CropToPhotos>1<", "<CropToPhotos>2<")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept copies get a numbered name when the plain one is taken, so the previous case's copy has
    // to go before this case can expect its own under ".bad".
    fs::remove(path.string() + ".bad");
    WriteFileReplacing(path, c.content);
    app_test::LogCapture log;
    AppConfig config;
    EXPECT_FALSE(config.Load(path));
    ExpectDefaults(config);
    // This has to be an ASSERT, since the next line reads the first entry.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find(path.string()), std::string::npos) << log.lines[0];
    EXPECT_EQ(ReadWholeFile(path.string() + ".bad"), c.content);
    EXPECT_EQ(ReadWholeFile(path), good);
  }
}

// An absent CropToPhotos is accepted and reads as true, unlike the other missing elements tried
// above, which reject the whole file.
TEST_F(AppConfigTest, SettingsFromBeforeTheCropSwitchKeepItOn) {
  std::string older = Golden();
  ReplaceAll(older, "        <CropToPhotos>1</CropToPhotos>\n", "");
  // Quality 80 differs from the default 90, so finding 80 after the load proves that the file was
  // read and not replaced by defaults.
  ReplaceAll(older, "<JPGCompression>90<", "<JPGCompression>80<");
  ASSERT_EQ(std::string::npos, older.find("CropToPhotos"));
  WriteFileReplacing(path, older);
  AppConfig config;
  EXPECT_TRUE(config.Load(path));
  EXPECT_EQ(80, config.m_savePanoConf.JPGCompression);
  EXPECT_TRUE(config.m_savePanoConf.CropToPhotos);
}

// Neither text is XML, so each Load sets the file aside and puts defaults in its place. The second
// finds ".bad" taken and moves on to ".bad1".
TEST_F(AppConfigTest, ASecondBadFileDoesNotOverwriteTheFirstKeptOne) {
  WriteFileReplacing(path, "first");
  { AppConfig c; c.Load(path); }
  WriteFileReplacing(path, "second");
  { AppConfig c; c.Load(path); }
  EXPECT_EQ(ReadWholeFile(path.string() + ".bad"), "first");
  EXPECT_EQ(ReadWholeFile(path.string() + ".bad1"), "second");
}

TEST_F(AppConfigTest, EveryFieldRoundTripsUnderADecimalCommaLocale) {
  // setlocale returns null where the German locale is not installed. The round trip then runs
  // under the current locale, and the std::locale constructor, which would throw for an unknown
  // name, is skipped.
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  if (comma) std::locale::global(std::locale("de_DE.UTF-8"));
  {
    AppConfig config;
    ASSERT_TRUE(config.Load(path));
    // The strings are chosen to be hard on XML: double, leading and trailing blanks, non-ASCII
    // letters, markup characters and, further down, empty values.
    config.m_openConf.ImgsDir = wxString::FromUTF8("/home/josé/Bilder  mit Lücke");
    config.m_openConf.PanosDir = wxString::FromUTF8("  /ränder/ ");
    config.m_openConf.LastOpenFilterIndex = 2;
    config.m_openConf.ImgsFilterIndex = 5;
    config.m_openConf.PanosFilterIndex = 4;
    SavePanoConf& s = config.m_savePanoConf;
    s.PanoFn = "/out/a&b<c>.png";
    s.Type = 2;
    s.SaveWidth = 8000;
    s.SaveHeight = -1;
    s.ImgExt = 3;
    s.Bit = 16;
    s.JPGCompression = 75;
    s.CropToPhotos = false;
    PublishConf& p = config.m_publishConf;
    p.PublishFlash = false;
    p.PublishHtml5 = true;
    p.PublishQTVR = true;
    p.SoundFn = "";
    p.Sound2Flash = true;
    p.Sound2Html5 = true;
    p.PanMin = -12.5;
    p.PanInit = 0.25;
    p.PanMax = 123.456789;
    p.TiltMin = -45;
    p.TiltInit = 1e-3;
    p.TiltMax = 45;
    p.FovMin = 20;
    p.FovInit = 65.125;
    p.FovMax = 110;
    p.ViewWidth = 1024;
    p.ViewHeight = 768;
    p.PublishName = "";
    p.PublishDir = "";
    p.PanoType = 2;
    p.PanoFileName = wxString::FromUTF8("/tours/東京.jpg");
  }  // saved here
  AppConfig back;
  EXPECT_TRUE(back.Load(path));
  // The second load is done under the comma locale too; only then are both the C and the C++
  // locale put back, so later tests are not affected.
  if (comma) {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
  EXPECT_EQ(back.m_openConf.ImgsDir, wxString::FromUTF8("/home/josé/Bilder  mit Lücke"));
  EXPECT_EQ(back.m_openConf.PanosDir, wxString::FromUTF8("  /ränder/ "));
  EXPECT_EQ(back.m_openConf.LastOpenFilterIndex, 2);
  EXPECT_EQ(back.m_openConf.ImgsFilterIndex, 5);
  EXPECT_EQ(back.m_openConf.PanosFilterIndex, 4);
  const SavePanoConf& s = back.m_savePanoConf;
  EXPECT_EQ(s.PanoFn, "/out/a&b<c>.png");
  EXPECT_EQ(s.Type, 2);
  EXPECT_EQ(s.SaveWidth, 8000);
  EXPECT_EQ(s.SaveHeight, -1);
  EXPECT_EQ(s.ImgExt, 3);
  EXPECT_EQ(s.Bit, 16);
  EXPECT_EQ(s.JPGCompression, 75);
  EXPECT_FALSE(s.CropToPhotos);
  const PublishConf& p = back.m_publishConf;
  EXPECT_FALSE(p.PublishFlash);
  EXPECT_TRUE(p.PublishHtml5);
  EXPECT_TRUE(p.PublishQTVR);
  EXPECT_EQ(p.SoundFn, "");
  EXPECT_TRUE(p.Sound2Flash);
  EXPECT_TRUE(p.Sound2Html5);
  EXPECT_EQ(p.PanMin, -12.5);
  EXPECT_EQ(p.PanInit, 0.25);
  EXPECT_EQ(p.PanMax, 123.456789);  // six decimals are kept
  EXPECT_EQ(p.TiltMin, -45.0);
  EXPECT_EQ(p.TiltInit, 0.001);
  EXPECT_EQ(p.TiltMax, 45.0);
  EXPECT_EQ(p.FovMin, 20.0);
  EXPECT_EQ(p.FovInit, 65.125);
  EXPECT_EQ(p.FovMax, 110.0);
  EXPECT_EQ(p.ViewWidth, 1024);
  EXPECT_EQ(p.ViewHeight, 768);
  EXPECT_EQ(p.PublishName, "");
  EXPECT_EQ(p.PublishDir, "");
  EXPECT_EQ(p.PanoType, 2);
  EXPECT_EQ(p.PanoFileName, wxString::FromUTF8("/tours/東京.jpg"));
  // The file itself must use decimal points: under a comma locale, -12.5 would otherwise be
  // written as -12,500000 and its comma would be taken for a list separator.
  EXPECT_NE(ReadWholeFile(path).find("<Pan>-12.500000,0.250000,123.456789</Pan>"),
            std::string::npos);
}

TEST_F(AppConfigTest, ChangesReachTheFileWhenTheHolderIsDestroyedNotBefore) {
  {
    AppConfig config;
    ASSERT_TRUE(config.Load(path));
    config.m_savePanoConf.SaveWidth = 1234;
    EXPECT_NE(ReadWholeFile(path).find("<SaveWidth>4000</SaveWidth>"), std::string::npos);
  }
  EXPECT_NE(ReadWholeFile(path).find("<SaveWidth>1234</SaveWidth>"), std::string::npos);
}

// A run killed after a change keeps it: the change is written as soon as it is asked for, whole,
// and nothing is written while nothing changed.
TEST_F(AppConfigTest, AChangeSavedWhenAskedSurvivesAKill) {
  {
    // Creates the file beforehand, so the child's Load finds a valid one and has no reason to
    // write, and the timestamp taken next stays comparable.
    AppConfig first;
    ASSERT_TRUE(first.Load(path));
  }
  const auto before = fs::last_write_time(path);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AppConfig config;
    config.Load(path);
    config.SaveIfChanged();  // nothing changed: the file stays untouched
    // The child leaves through _exit, which skips destructors and exit handlers; otherwise it
    // would save the config again and clean up the fixture it shares with the parent. Codes 3 and
    // 4 tell the parent which step failed.
    if (fs::last_write_time(path) != before) _exit(3);
    config.m_openConf.ImgsDir = wxString::FromUTF8("/photos/見本");
    config.m_savePanoConf.SaveWidth = 7777;
    if (!config.SaveIfChanged()) _exit(4);
    raise(SIGKILL);  // no destructor, no exit handler
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  // Death by signal shows that the child got past both checks; an ordinary exit carries one of the
  // codes above.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
  AppConfig after;
  ASSERT_TRUE(after.Load(path));
  EXPECT_EQ(after.m_openConf.ImgsDir, wxString::FromUTF8("/photos/見本"));
  EXPECT_EQ(after.m_savePanoConf.SaveWidth, 7777);
}

// A write that fails is logged once for that change, and the next change is tried again.
TEST_F(AppConfigTest, AFailedSaveOfAChangeIsLoggedOnceAndRetriedOnTheNext) {
  fs::path folder = tmp.path() / "conf";
  AppConfig config;
  ASSERT_TRUE(config.Load(folder / "appconfig.xml"));
  // A plain file now occupies the folder's name, so neither the folder nor the settings file in it
  // can be created.
  fs::remove_all(folder);
  { std::ofstream blocker(folder); }
  app_test::LogCapture log;
  config.m_savePanoConf.SaveWidth = 1000;
  EXPECT_FALSE(config.SaveIfChanged());
  EXPECT_FALSE(config.SaveIfChanged());  // the same text: not tried again, not logged again
  EXPECT_EQ(1u, log.lines.size());
  fs::remove(folder);
  // The value has to differ from the 1000 that failed, because an unchanged text is not tried
  // again. With the blocking file gone, this save also recreates the folder.
  config.m_savePanoConf.SaveWidth = 1001;
  EXPECT_TRUE(config.SaveIfChanged());
  EXPECT_NE(ReadWholeFile(folder / "appconfig.xml").find("<SaveWidth>1001</SaveWidth>"), std::string::npos);
}

TEST_F(AppConfigTest, AFailedSaveAtExitIsLoggedAndNeverThrows) {
  fs::path folder = tmp.path() / "conf";
  fs::path inside = folder / "appconfig.xml";
  app_test::LogCapture log;
  // Held by pointer so that the destructor runs inside EXPECT_NO_THROW. No field was changed, yet
  // a failure message is expected, so destruction attempts a write regardless.
  auto config = std::make_unique<AppConfig>();
  ASSERT_TRUE(config->Load(inside));
  fs::remove_all(folder);
  { std::ofstream blocker(folder); }  // a file where the folder was: nothing can be written
  EXPECT_NO_THROW(config.reset());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("could not be saved"), std::string::npos);
}

// The publish section on its own: the lenient number lists and the strict flags and type.
class PublishConfRead : public AppConfigTest {
 protected:
  // Puts the given text between the tags of one element in the default document and parses the
  // result. For "Pan", the content starts 5 characters after the opening bracket: 3 for the name
  // and 2 for the brackets. Searching with the brackets keeps "Pan" from matching "PanoType". The
  // PublishConf is new each time, so values the text does not supply keep their defaults.
  PublishConf ReadWith(const std::string& element, const std::string& text) {
    std::string doc = Golden();
    std::string::size_type open = doc.find("<" + element + ">");
    std::string::size_type close = doc.find("</" + element + ">");
    EXPECT_NE(open, std::string::npos);
    doc.replace(open + element.size() + 2, close - open - element.size() - 2, text);
    xml::XmlDocument parsed;
    parsed.Parse(doc);
    PublishConf conf;
    conf.ReadXml(parsed.Root("Root"));
    return conf;
  }
};

// Entries are assigned by position. Two values leave PanMax at its default 180, and a fourth is
// ignored. In "abc,,12x" the first entry has no leading number and gives 0, the empty one still
// holds its place and gives 0, and the last gives 12. For the integer sizes the fraction is cut,
// so 800.9 becomes 800.
TEST_F(PublishConfRead, NumberListsTakeWhatIsThereAndLeaveTheRest) {
  PublishConf two = ReadWith("Pan", "5,6");
  EXPECT_EQ(two.PanMin, 5.0);
  EXPECT_EQ(two.PanInit, 6.0);
  EXPECT_EQ(two.PanMax, 180.0);
  PublishConf four = ReadWith("Tilt", "1,2,3,4");
  EXPECT_EQ(four.TiltMin, 1.0);
  EXPECT_EQ(four.TiltInit, 2.0);
  EXPECT_EQ(four.TiltMax, 3.0);
  PublishConf junk = ReadWith("Fov", "abc,,12x");
  EXPECT_EQ(junk.FovMin, 0.0);
  EXPECT_EQ(junk.FovInit, 0.0);
  EXPECT_EQ(junk.FovMax, 12.0);
  PublishConf size = ReadWith("ViewPortSize", "800.9,600");
  EXPECT_EQ(size.ViewWidth, 800);
  EXPECT_EQ(size.ViewHeight, 600);
}

// Any tested number other than 2 falls back to type 1, and a leading blank is tolerated. Text that
// is no number throws, as does a flag of 2.
TEST_F(PublishConfRead, PanoTypeIsTwoOrOne) {
  for (auto [text, type] : {std::pair<const char*, int>{"2", 2}, {"0", 1}, {"3", 1}, {"-1", 1},
                            {" 2", 2}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadWith("PanoType", text).PanoType, type);
  }
  EXPECT_THROW(ReadWith("PanoType", "two"), xml::XmlError);
  EXPECT_THROW(ReadWith("Sound2Flash", "2"), xml::XmlError);
}

}  // namespace
