// velmora-stitch as a script meets it: its texts, its exit statuses, the report of a run, and
// a cancel by signal that leaves no trace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <algorithm>

#include <json/json.h>
#include <wx/image.h>
#include <wx/init.h>

#include "bench/common/CubeViews.h"
#include "cli/StitchReport.h"
#include "photos/PanoramaMetadata.h"
#include "tests/photos/phone_exif.h"

// POSIX leaves the declaration of this variable to the program. Start reads it to build the
// environment of the program it runs.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// As the program names photos: absolute, without "..".
const std::string kData =
    (fs::absolute(VELMORA_TEST_DATA "/photos/").lexically_normal()).string();

// The zero is part of the text, so i must be a single digit: View(2) ends in "grid6/view02.png".
std::string View(int i) { return kData + "grid6/view0" + std::to_string(i) + ".png"; }

// The order matters to callers: the report test compares the photos placed with View(0) to View(5)
// one by one.
std::vector<std::string> Grid6() {
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(View(i));
  return files;
}

// A file that cannot be opened gives an empty string, not a failure, so the cancel test can poll
// standard error before there is text in it. On a named pipe the call blocks until a writer has
// opened the pipe and closed it again.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of standard error that name a step, without the program's prefix; notices and
// errors say what they are ("notice: ...").
std::vector<std::string> StepLines(const std::string& err) {
  std::vector<std::string> steps;
  std::istringstream lines(err);
  // "velmora-stitch: detect features" yields "detect features". "velmora-stitch: notice: ..." has
  // a second colon after the prefix and is skipped.
  const std::string prefix = "velmora-stitch: ";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0 && line.find(':', prefix.size()) == std::string::npos)
      steps.push_back(line.substr(prefix.size()));
  return steps;
}

// Entries of the run folders ("velmora-XXXXXX") a run leaves below a folder.
std::vector<std::string> RunFolders(const fs::path& dir) {
  std::vector<std::string> found;
  // With an error code the iterator does not throw, so a folder that was never created counts as
  // holding no run folders. The run's home may well have no "temp" in it.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("velmora-", 0) == 0) found.push_back(it->path());
  return found;
}

// What a finished run left: its status, still -1 if it could not be waited for, and the full text
// of both output streams.
struct Result {
  int status = -1;
  std::string out, err;
};

// Gives each test its own folder with a home, a temporary folder and a place for outputs, and runs
// the built program against them. Stitch is Start followed by Wait; the cancel test calls the two
// itself to act in between. The captured streams have fixed names under root, so one run must be
// waited for before the next starts.
class StitchCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A function's static: the toolkit starts once, before the first test, and stays up until the
    // process ends. The image handlers are needed to write and read the PNG and JPEG files of the
    // tests.
    static wxInitializer toolkit;
    wxInitAllImageHandlers();
  }
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-cli-test-XXXXXX").string();
    // mkdtemp writes the letters it chose over the X's in place, so templ holds the real name from
    // here on.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    for (const char* sub : {"home", "tmp", "out"}) fs::create_directories(root / sub);
  }
  void TearDown() override { fs::remove_all(root); }

  // Starts the program without waiting for it. Its input comes from a file, and both outputs go to
  // files that Wait reads back.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = {}) {
    // The home and temporary folder lie inside root, so the user's own settings play no part and
    // leftovers can be looked for. The C locale keeps the messages in the wording the tests search
    // for.
    std::vector<std::string> env = {"VELMORA_HOME=" + (root / "home").string(),
                                    "TMPDIR=" + (root / "tmp").string(), "LC_ALL=C"};
    // The rest of the environment is passed on, except the three names set above: with a name
    // present twice, which value the program sees would be uncertain.
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("VELMORA_HOME=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
          entry.rfind("LC_ALL=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<std::string> argv = {VELMORA_STITCH};
    argv.insert(argv.end(), args.begin(), args.end());
    // These arrays point into the strings of argv and env, so neither vector may change between
    // here and the spawn. Both arrays must end in a null pointer.
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    for (std::string& e : env) cenv.push_back(e.data());
    cargv.push_back(nullptr);
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The unnamed stream is closed at the end of this statement, so the input is on disk before
    // the program opens it. Without input the program meets the end of the file at once and cannot
    // wait for a terminal.
    std::ofstream(root / "stdin") << input;
    posix_spawn_file_actions_addopen(&files, 0, (root / "stdin").c_str(), O_RDONLY, 0);
    // Truncating matters in the tests that run the program many times: text left from the previous
    // row could otherwise satisfy a check.
    posix_spawn_file_actions_addopen(&files, 1, (root / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (root / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(0, posix_spawn(&pid, VELMORA_STITCH, &files, nullptr, cargv.data(), cenv.data()));
    posix_spawn_file_actions_destroy(&files);
    return pid;
  }
  Result Wait(pid_t pid) {
    Result result;
    int status = 0;
    // A program ended by a signal is given as 128 plus the signal's number, as shells do: SIGTERM,
    // 15, would give 143. That keeps it apart from the statuses the program chooses itself.
    if (waitpid(pid, &status, 0) == pid)
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the program has ended, so the text is complete.
    result.out = ReadFile(root / "stdout");
    result.err = ReadFile(root / "stderr");
    return result;
  }
  Result Stitch(const std::vector<std::string>& args, const std::string& input = {}) {
    return Wait(Start(args, input));
  }

  // Nothing of a run stays in the temporary folders it may use.
  void ExpectNoRunFolders() {
    EXPECT_TRUE(RunFolders(root / "tmp").empty());
    EXPECT_TRUE(RunFolders(root / "home" / "temp").empty());
  }

  // An 800 x 600 photo of noise: features everywhere, none that any other photo shares.
  fs::path NoisePhoto(const std::string& name, unsigned seed) {
    wxImage image(800, 600);
    std::mt19937 random(seed);
    unsigned char* p = image.GetData();
    // Takes the top eight of the generator's 32 bits for each colour value. A seed gives the same
    // photo on each run, and different seeds give unrelated ones.
    for (int i = 0; i < 800 * 600 * 3; ++i) p[i] = static_cast<unsigned char>(random() >> 24);
    const fs::path path = root / name;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    return path;
  }

  Json::Value Report(const fs::path& file) { return Parse(ReadFile(file)); }
  Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    // A fatal check cannot be used in a function that returns a value, so a text that is no JSON
    // is recorded as a failure and the caller goes on with what was parsed.
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
    return value;
  }

  fs::path root;
};

TEST_F(StitchCli, HelpAndVersionGoToStandardOutput) {
  const Result help = Stitch({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_NE(help.out.find("Usage: velmora-stitch"), std::string::npos);
  for (const char* option : {"--lens", "--hfov", "--width", "--full-size", "--quality", "--cube", "--keep-marks",
                             "--publish", "--report", "-o"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const Result version = Stitch({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ(version.out.rfind("velmora-stitch ", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("MIT"), std::string::npos) << version.out;
  EXPECT_TRUE(version.err.empty()) << version.err;
  // A text that cannot be written is no success.
  for (const char* option : {"--help", "--version"}) {
    // Started by hand because Start would send standard output to an ordinary file. Writes to
    // /dev/full fail as on a full disk.
    const pid_t pid = fork();
    if (pid == 0) {
      const int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, 1);
      ::execl(VELMORA_STITCH, VELMORA_STITCH, option, static_cast<char*>(nullptr));
      // Reached only if the program could not be started. _exit leaves without running the test
      // process's own exit handlers in the child, and 127 differs from the 2 expected below.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_EQ(2, WEXITSTATUS(status)) << option;
  }
}

// Each row has one set of arguments and a piece of the message that must explain the refusal.
// Checking the text as well as the status shows that the row failed for its own reason and not for
// another.
TEST_F(StitchCli, BadInputIsRefusedBeforeAnyWork) {
  const fs::path fake = root / "fake.jpg";
  std::ofstream(fake) << "not a photo";
  const std::string out = (root / "out" / "pano.jpg").string();
  const std::vector<std::string> lens = {"--lens", "normal", "--hfov", "43.6"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  };
  // Puts the lens options in front, so that a row is not refused merely because its lens is
  // unknown. The row about the missing lens switches this off, and the row with the lens given
  // twice spells out its own arguments.
  const auto with = [&](std::vector<std::string> args, bool withLens = true) {
    if (withLens) args.insert(args.begin(), lens.begin(), lens.end());
    return args;
  };
  const fs::path folder = root / "out" / "a-folder";
  // A folder with the ending of a picture, so the refusal cannot come from the format.
  const fs::path folderJpg = folder / "looks-like.jpg";
  fs::create_directories(folderJpg);
  const fs::path procLink = root / "out" / "into-proc.jpg";
  // The link itself lies in a writable folder, but the place it points to takes no new file.
  // Looking at the link's own folder would not be enough to refuse it.
  fs::create_symlink("/proc/velmora-pano.jpg", procLink);
  const fs::path tourLink = root / "out" / "tour-link";
  fs::create_directory_symlink(folder, tourLink);
  const fs::path list = root / "list.txt";
  // The first name exists and the second does not, so the list has to be checked beyond its first
  // line.
  std::ofstream(list) << View(0) << "\n" << (root / "listed-but-missing.jpg").string() << "\n";
  // The byte e9 is a Latin-1 letter; followed by a full stop it is no valid UTF-8.
  const std::string notUtf8 = (root / "out" / "pano\xe9.jpg").string();
  // Some numbers are chosen to break a single rule. A cube strip has six faces side by side: 1000
  // does not divide by 6, while 66000 is 6 x 11000 and fails just for being wider than 65500. The
  // row with --width and --full-size has one photo, so the clash of options must be reported ahead
  // of the count of photos.
  const Case cases[] = {
      {"report is a folder", with({"--report", folder.string(), "-o", out, View(0), View(1)}), "is a folder"},
      {"output is a folder", with({"-o", folderJpg.string(), View(0), View(1)}), "is a folder"},
      {"output a link into a folder that takes no file", with({"-o", procLink.string(), View(0), View(1)}),
       "cannot be written"},
      {"tour folder is a link", with({"--publish", tourLink.string(), "-o", out, View(0), View(1)}), "is a link"},
      {"tour folder is a file", with({"--publish", View(2), "-o", out, View(0), View(1)}), "is a file"},
      {"output not UTF-8", with({"-o", notUtf8, View(0), View(1)}), "UTF-8"},
      {"lens twice", {"--lens", "normal", "--lens", "bogus", "-o", out, View(0), View(1)}, "twice"},
      {"output twice", with({"-o", out, "--output=" + out, View(0), View(1)}), "twice"},
      {"empty report", with({"--report", "", "-o", out, View(0), View(1)}), "empty"},
      {"empty tour folder", with({"--publish=", "-o", out, View(0), View(1)}), "empty"},
      {"unknown short option in a bundle", with({"-qx", "-o", out, View(0), View(1)}), "unknown option -x"},
      {"a listed photo is missing", with({"-o", out, "@" + list.string()}), "listed-but-missing.jpg"},
      {"list missing", with({"-o", out, "@" + (root / "nolist.txt").string()}), "nolist.txt"},
      {"more photos than the bound", with({"--max-photos", "2", "-o", out, View(0), View(1), View(2)}),
       "more than 2 photos"},
      {"a photo that is no file", with({"-o", out, View(0), "/dev/null"}), "no file"},
      {"missing photo", with({"-o", out, View(0), (root / "nope.jpg").string()}), "no such photo"},
      {"no image", with({"-o", out, View(0), fake.string()}), "fake.jpg"},
      {"sizes differ", with({"-o", out, kData + "pairs/roofs1.jpg", kData + "pairs/leuvenA.jpg"}),
       "not all of one size"},
      {"one photo", with({"-o", out, View(0)}), "at least two"},
      {"field of view too wide", with({"--hfov", "400", "-o", out, View(0), View(1)}), "--hfov"},
      {"field of view zero", with({"--hfov", "0", "-o", out, View(0), View(1)}), "--hfov"},
      {"width odd", with({"--width", "1001", "-o", out, View(0), View(1)}), "--width"},
      {"width huge", with({"--width", "400000", "-o", out, View(0), View(1)}), "--width"},
      {"cube width not six faces", with({"--cube", "--width", "1000", "-o", out, View(0), View(1)}),
       "--width"},
      {"cube strip wider than JPEG holds", with({"--cube", "--width", "66000", "-o", out, View(0), View(1)}),
       "JPEG's 65500"},
      {"quality", with({"--quality", "0", "-o", out, View(0), View(1)}), "--quality"},
      {"format", with({"-o", (root / "out" / "pano.xyz").string(), View(0), View(1)}), "format"},
      {"folder not writable", with({"-o", "/proc/pano.jpg", View(0), View(1)}), "cannot be written"},
      {"no lens known", with({"-o", out, View(0), View(1)}, false), "--lens and --hfov"},
      {"unknown option", with({"--colour", "-o", out, View(0), View(1)}), "unknown option"},
      {"no output", with({View(0), View(1)}), "-o OUTPUT"},
      {"width and full size", with({"--width", "1000", "--full-size", "-o", out, View(0)}),
       "exclude"},
      {"crop and no crop", with({"--crop", "--no-crop", "-o", out, View(0), View(1)}), "exclude"},
      {"crop and cube", with({"--crop", "--cube", "-o", out, View(0), View(1)}), "exclude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = Stitch(c.args);
    // Status 2 is the answer to arguments or files that cannot be used; a set that cannot be
    // stitched gives 1, and a cancelled run 3.
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // The rows share this output, so a file written by one row would be seen here and in the rows
    // after it.
    EXPECT_FALSE(fs::exists(out));
    // Refused before detection starts: no step of a job was begun.
    for (const std::string& step : StepLines(result.err))
      EXPECT_EQ(step.find("detect"), std::string::npos) << step;
    ExpectNoRunFolders();
  }
}

// An output that would land on a photo, or on another output, by whatever name: refused
// before any work, both named, every photo as it was.
TEST_F(StitchCli, OutputsThatAreInputsAreRefused) {
  const fs::path set = root / "set";
  fs::create_directories(set / "tour" / "Html5");
  // The third photo lies in the "Html5" folder of the tour, the part a new tour would replace.
  const fs::path a = set / "a.png", b = set / "b.png", inTour = set / "tour" / "Html5" / "c.png";
  fs::copy_file(View(0), a);
  fs::copy_file(View(1), b);
  fs::copy_file(View(2), inTour);
  const fs::path link = root / "out" / "link.png", hard = root / "out" / "hard.png";
  fs::create_symlink(a, link);
  // A hard link has a path of its own and is no link to follow, so neither comparing names nor
  // resolving them shows that it is the photo; the identity of the file has to be compared.
  fs::create_hard_link(b, hard);
  const std::string out = (root / "out" / "pano.png").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Both names must appear in the message, so that the user can tell which output met which
    // file. In the row where the report is the output, the two are the same.
    std::string output, photo;  // named in the message
  };
  const std::vector<std::string> photos = {a.string(), b.string()};
  // Adds the lens in front and the two photos at the end. The tour row needs a third photo and
  // writes its arguments in full.
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--lens", "normal", "--hfov", "43.6"});
    args.insert(args.end(), photos.begin(), photos.end());
    return args;
  };
  const Case cases[] = {
      {"the output is a photo", with({"-o", a.string()}), a.string(), a.string()},
      {"the output names a photo by another path",
       with({"-o", (set / ".." / "set" / "a.png").string()}), "set/../set/a.png", a.string()},
      {"the report is a photo", with({"--report", b.string(), "-o", out}), b.string(), b.string()},
      {"the report is the output", with({"--report", out, "-o", out}), out, out},
      {"the output is a link to a photo", with({"-o", link.string()}), link.string(), a.string()},
      {"the output is a hard link of a photo", with({"-o", hard.string()}), hard.string(), b.string()},
      {"the tour would replace a photo",
       {"--lens", "normal", "--hfov", "43.6", "--publish", (set / "tour").string(), "-o", out,
        a.string(), b.string(), inTour.string()},
       (set / "tour").string(), inTour.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = Stitch(c.args);
    EXPECT_EQ(2, result.status) << result.err;
    // The output is looked for as the user typed it: "set/../set/a.png" must appear unresolved,
    // next to the photo's plain path.
    EXPECT_NE(result.err.find(c.output), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.photo), std::string::npos) << result.err;
    for (const std::string& step : StepLines(result.err))
      EXPECT_EQ(step.find("detect"), std::string::npos) << step;
    // Compared with the test data byte by byte. The copies are made once for all the rows, so
    // damage done by one is not hidden by a fresh copy.
    EXPECT_EQ(ReadFile(View(0)), ReadFile(a));
    EXPECT_EQ(ReadFile(View(1)), ReadFile(b));
    EXPECT_EQ(ReadFile(View(2)), ReadFile(inTour));
    // A refusal must not have replaced the link by a file either.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(out));
  }
}

// A link at the output is followed and its target replaced; a pipe and standard output are
// written through. The photos come from a list file, then from standard input.
TEST_F(StitchCli, LinksPipesAndStandardOutputAreWrittenAsTheyAre) {
  const fs::path list = root / "photos.txt";
  {
    // The block closes the stream, so the list is complete on disk before a run reads it.
    std::ofstream out(list);
    for (const std::string& photo : Grid6()) out << photo << "\n";
  }
  const std::vector<std::string> lens = {"--lens", "normal", "--hfov", "43.6", "--width", "1000"};
  const auto args = [&](std::vector<std::string> more) {
    more.insert(more.begin(), lens.begin(), lens.end());
    return more;
  };
  {
    SCOPED_TRACE("a link, and the report on standard output");
    const fs::path target = root / "out" / "real.png", link = root / "out" / "link.png";
    std::ofstream(target) << "the earlier panorama";
    // The target is given relative to the link's own folder, so the program must resolve it from
    // there and not from its current folder.
    fs::create_symlink("real.png", link);
    // "--report -" sends the report to standard output and "@" takes the photos from the list
    // file.
    const Result result = Stitch(args({"--no-crop", "--report", "-", "-o", link.string(), "@" + list.string()}));
    ASSERT_EQ(0, result.status) << result.err;
    EXPECT_TRUE(fs::is_symlink(link));
    // Opened by the target's name: the panorama must have landed there, in place of the earlier
    // text.
    const wxImage pano(wxString::FromUTF8(target.string()));
    ASSERT_TRUE(pano.IsOk());
    EXPECT_EQ(1000, pano.GetWidth());
    // Standard output is parsed as a whole, so any other text mixed into it would fail here.
    const Json::Value json = Parse(result.out);
    EXPECT_EQ("made", json["result"].asString());
    EXPECT_EQ(6u, json["placed"].size());
  }
  {
    SCOPED_TRACE("a pipe, and the report on /dev/stdout");
    const fs::path fifo = root / "out" / "pipe.jpg";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string received;
    // Opening a pipe for reading blocks until something opens it for writing, so the reader needs
    // a thread of its own, started before the run.
    std::thread reader([&] { received = ReadFile(fifo); });
    std::string input;
    for (const std::string& photo : Grid6()) input += photo + "\n";
    // "-qo" bundles two short options, and the argument after it belongs to -o. The last "-" takes
    // the photos from standard input.
    const Result result = Stitch(args({"--no-crop", "-qo", fifo.string(), "--report", "/dev/stdout", "-"}), input);
    // A run that never opened the pipe leaves the reader waiting: an empty write ends it.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With no reader left, a non-blocking open for writing fails, so after a normal run there is
    // nothing to close.
    if (release >= 0) ::close(release);
    // Joined before the first ASSERT: returning with the thread still joinable would end the whole
    // test process.
    reader.join();
    ASSERT_EQ(0, result.status) << result.err;
    // A pipe replaced by an ordinary file would also end up holding the panorama, but its reader
    // would get nothing.
    EXPECT_TRUE(fs::is_fifo(fifo));
    // -q silences the lines that name the steps.
    EXPECT_TRUE(StepLines(result.err).empty()) << result.err;
    const fs::path copy = root / "received.jpg";
    std::ofstream(copy, std::ios::binary) << received;
    const wxImage pano(wxString::FromUTF8(copy.string()));
    ASSERT_TRUE(pano.IsOk());
    EXPECT_EQ(1000, pano.GetWidth());
    EXPECT_EQ("made", Parse(result.out)["result"].asString());
  }
  ExpectNoRunFolders();
}

// A folder of photos whose names are any bytes, stitched with its outputs inside it, and
// stitched again: the earlier panorama, report and tour are no photos of the set, and the
// report names every photo so that the name reads back to its bytes.
TEST_F(StitchCli, AFolderStitchesAgainBesideItsOutputsAndNamesItsPhotosAsBytes) {
  const fs::path set = root / "set";
  fs::create_directories(set);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    // Latin-1 bytes, which are no UTF-8, and UTF-8 text.
    const std::string name = i % 2 ? "vue\xe9" + std::to_string(i) + ".png" : "vue\xc3\xa9" + std::to_string(i) + ".png";
    // Odd numbers get the Latin-1 spelling and even ones the UTF-8 spelling, so both kinds are in
    // one set.
    fs::copy_file(View(i), set / name);
    names.push_back((set / name).string());
  }
  // Both sides are sorted before they are compared, so the order in which the folder is read does
  // not matter.
  std::sort(names.begin(), names.end());
  const fs::path report = set / "pano.json";
  // The last argument is the folder itself, which also receives the panorama, the report and the
  // tour.
  const std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--width", "1000",
                                         "--publish", (set / "tour").string(), "--report",
                                         report.string(), "-o", (set / "pano.jpg").string(),
                                         set.string()};
  // The second run is the one that matters: the folder now also holds pano.jpg, pano.json and the
  // tour, and the list of photos must still be the same six.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Result result = Stitch(args);
    ASSERT_EQ(0, result.status) << result.err;
    const Json::Value json = Report(report);
    EXPECT_EQ(1, json["schema"].asInt());
    std::vector<std::string> reported;
    // JSON text is UTF-8, so a name with a lone e9 byte has to be written in another form;
    // ReportName turns that form back into the bytes of the file name.
    for (const Json::Value& photo : json["photos"]) reported.push_back(ReportName(photo.asString()));
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(names, reported);
    std::vector<std::string> placed;
    for (const Json::Value& photo : json["placed"]) placed.push_back(ReportName(photo.asString()));
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(names, placed);
  }
  EXPECT_TRUE(fs::is_regular_file(set / "tour" / "index.html"));
  ExpectNoRunFolders();
}

TEST_F(StitchCli, PhotosThatShareNothingAreRefused) {
  const fs::path report = root / "out" / "report.json";
  const Result result = Stitch({"--lens", "normal", "--hfov", "43.6", "--report", report.string(),
                                "-o", (root / "out" / "pano.jpg").string(),
                                NoisePhoto("a.png", 1).string(), NoisePhoto("b.png", 2).string()});
  // Status 1: the arguments were good and the work was begun, but the photos make no panorama. A
  // report is still written.
  EXPECT_EQ(1, result.status) << result.err;
  const Json::Value json = Report(report);
  EXPECT_EQ("refused", json["result"].asString());
  EXPECT_FALSE(json["message"].asString().empty());
  // Nothing was placed: no list of photos placed, no poses, no size.
  for (const char* uncomputed : {"placed", "poses", "output_size"})
    EXPECT_TRUE(json[uncomputed].isNull()) << uncomputed << ": " << json[uncomputed];
  EXPECT_FALSE(fs::exists(root / "out" / "pano.jpg"));
  ExpectNoRunFolders();
}

// A set with a photo that belongs to none: the panorama of the others, and the report of it.
TEST_F(StitchCli, MakesThePanoramaAndReportsTheRun) {
  std::vector<std::string> photos = Grid6();
  const fs::path stranger = NoisePhoto("stranger.png", 7);
  // Added last, so the numbers of the six real views stay 0 to 5.
  photos.push_back(stranger.string());
  const fs::path out = root / "out" / "pano.jpg";
  const fs::path report = root / "out" / "report.json";
  std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--width", "1000",
                                   "--report", report.string(), "-o", out.string()};
  args.insert(args.end(), photos.begin(), photos.end());
  const Result result = Stitch(args);
  ASSERT_EQ(0, result.status) << result.err;

  // A partial panorama is cut by default to the box its photos fill, its tags placing it on the
  // 1000 x 500 sphere.
  const wxImage pano(wxString::FromUTF8(out.string()));
  ASSERT_TRUE(pano.IsOk());
  // The views span about 32 + 43.6 = 75.6 degrees, some 210 of the sphere's 1000 columns. The
  // bound leaves room for stretching towards the poles and still catches a panorama that was not
  // cut.
  EXPECT_LT(pano.GetWidth(), 400);
  EXPECT_LT(pano.GetHeight(), 300);
  const std::optional<SpherePlacement> placed = ReadSpherePlacement(out.string(), pano.GetWidth(), pano.GetHeight());
  ASSERT_TRUE(placed);
  EXPECT_EQ(1000, placed->fullWidth);
  EXPECT_EQ(500, placed->fullHeight);

  const Json::Value json = Report(report);
  EXPECT_EQ("made", json["result"].asString());
  EXPECT_TRUE(json.isMember("seed")) << "a run can be repeated";
  EXPECT_EQ(0, json["exit_status"].asInt());
  ASSERT_EQ(6u, json["placed"].size());
  // The report must list the placed photos in the order they were given, not just the right ones.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(View(i), json["placed"][i].asString());
  ASSERT_EQ(1u, json["left_out"].size());
  EXPECT_EQ(stranger.string(), json["left_out"][0]["file"].asString());
  EXPECT_FALSE(json["left_out"][0]["why"].asString().empty());
  // The panorama is the one output listed; the report does not count itself.
  ASSERT_EQ(1u, json["outputs"].size());
  EXPECT_EQ(out.string(), json["outputs"][0].asString());
  // The report gives two sizes: output_size is that of the file after the cut, cropped_from_sphere
  // that of the whole sphere with the corner where the cut begins.
  EXPECT_EQ(pano.GetWidth(), json["output_size"]["width"].asInt());
  EXPECT_EQ(1000, json["cropped_from_sphere"]["width"].asInt());
  EXPECT_EQ(placed->left, json["cropped_from_sphere"]["left"].asInt());
  EXPECT_EQ("normal", json["lens"]["type"].asString());
  EXPECT_DOUBLE_EQ(43.6, json["lens"]["hfov"].asDouble());
  EXPECT_GT(json["residuals"]["control_points"].asUInt(), 20u);
  EXPECT_LT(json["residuals"]["worst_pair_px"].asDouble(), 3.0);
  EXPECT_FALSE(json["notices"].empty()) << "the photo left out is named";

  // The views are rendered 32 degrees of yaw apart from the left column to the right one; the
  // photo of noise may lend a few stray points.
  ASSERT_EQ(6u, json["poses"].size());
  // Looked up by file name, so the order of the poses does not matter. A view missing from the
  // list would leave its yaw at 0 and most likely miss the difference expected below.
  double yaw0 = 0, yaw2 = 0;
  for (const Json::Value& pose : json["poses"]) {
    if (pose["file"].asString() == View(0)) yaw0 = pose["yaw"].asDouble();
    if (pose["file"].asString() == View(2)) yaw2 = pose["yaw"].asDouble();
  }
  // The difference is compared, and without its sign, because the stitch is free to choose where
  // yaw 0 lies.
  EXPECT_NEAR(32.0, std::fabs(yaw2 - yaw0), 1.0);

  // One line a step on standard error, the steps the report times, in the same order.
  std::vector<std::string> timed;
  double sum = 0;
  for (const Json::Value& step : json["steps"]) {
    timed.push_back(step["name"].asString());
    EXPECT_GE(step["seconds"].asDouble(), 0.0);
    sum += step["seconds"].asDouble();
  }
  // Compares number, names and order at once, so a step that is announced but not timed, or timed
  // but not announced, fails.
  EXPECT_EQ(StepLines(result.err), timed) << result.err;
  for (const char* step : {"detect features", "match features", "optimise", "remap", "blend"})
    EXPECT_NE(std::find(timed.begin(), timed.end(), step), timed.end()) << step;
  // The steps must not overlap or be counted twice. The small allowance covers the rounding of the
  // added fractions.
  EXPECT_LE(sum, json["total_seconds"].asDouble() + 1e-6);
  ExpectNoRunFolders();
}

TEST_F(StitchCli, NoCropKeepsTheWholeSphere) {
  const fs::path out = root / "out" / "whole.jpg";
  std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--width", "400", "--no-crop", "-o",
                                   out.string()};
  const std::vector<std::string> photos = Grid6();
  args.insert(args.end(), photos.begin(), photos.end());
  const Result result = Stitch(args);
  ASSERT_EQ(0, result.status) << result.err;
  const wxImage pano(wxString::FromUTF8(out.string()));
  // The full sphere is 360 by 180 degrees, so its height is half the width asked for: 400 gives
  // 200.
  EXPECT_EQ(400, pano.GetWidth());
  EXPECT_EQ(200, pano.GetHeight());
  const std::optional<SpherePlacement> placed = ReadSpherePlacement(out.string(), 400, 200);
  ASSERT_TRUE(placed);
  // The tags must be there even when nothing was cut off, and must say so.
  EXPECT_FALSE(placed->IsCut());
}

TEST_F(StitchCli, CubeStripAtTheWidthAsked) {
  const fs::path out = root / "out" / "cube.png";
  std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--cube", "--width",
                                   "1200", "-o", out.string()};
  for (const std::string& photo : Grid6()) args.push_back(photo);
  const Result result = Stitch(args);
  ASSERT_EQ(0, result.status) << result.err;
  const wxImage cube(wxString::FromUTF8(out.string()));
  ASSERT_TRUE(cube.IsOk());
  EXPECT_EQ(1200, cube.GetWidth());
  // Six square faces in one row: 1200 / 6 = 200, which is also the height.
  EXPECT_EQ(200, cube.GetHeight());
  ExpectNoRunFolders();
}

// A signal in the middle of the stitch: the cancelled status, the earlier file as it was, no
// temporary anywhere, and a report that says so.
TEST_F(StitchCli, SignalCancelsCleanly) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    const fs::path out = root / "out" / "pano.jpg";
    const fs::path report = root / "out" / "report.json";
    // Written again for each signal, so the second round also starts with a file that could be
    // lost.
    std::ofstream(out) << "the earlier panorama";
    // The large width gives the later steps more to do, so that the signal comes while work is
    // still under way.
    std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--width", "8000",
                                     "--report", report.string(), "-o", out.string()};
    for (const std::string& photo : Grid6()) args.push_back(photo);
    const pid_t pid = Start(args);
    // Once the photos are being stitched, as the progress line shows.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ReadFile(root / "stderr").find("match features") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    ASSERT_EQ(0, kill(pid, sig));
    const Result result = Wait(pid);
    // 3 is the program's own status for a cancelled run. Had the signal simply killed it, Wait
    // would give 143 for SIGTERM or 130 for SIGINT.
    EXPECT_EQ(3, result.status) << result.err;
    EXPECT_EQ("the earlier panorama", ReadFile(out));
    std::vector<std::string> left;
    // The output's own folder is searched as well, since a half-written panorama could lie beside
    // its final name.
    for (const auto& entry : fs::directory_iterator(root / "out"))
      if (entry.path() != out && entry.path() != report) left.push_back(entry.path());
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ("cancelled or failed", Report(report)["result"].asString());
    ExpectNoRunFolders();
  }
}

// The yaw of each photo of a report, by file name.
std::map<std::string, double> Yaws(const Json::Value& report) {
  // Looking up a name that is not in the map adds it with yaw 0, so callers check the size first.
  std::map<std::string, double> yaws;
  for (const Json::Value& pose : report["poses"]) yaws[pose["file"].asString()] = pose["yaw"].asDouble();
  return yaws;
}

// A phone's ring, held upright: portrait views stored landscape with orientation 6, as phones
// write them, with only the 35 mm equivalent to tell the lens. 26 mm on 4:3 is 54.88 degrees
// across the shown (short) width, not the long side's 69.39.
TEST_F(StitchCli, PhonePhotosStitchFromTheirExifAlone) {
  const CubeViews scene(700);
  ASSERT_TRUE(scene.ok());
  // The frame's 36 mm are taken as the long side of the photo. At 4:3 the short side is 27 mm,
  // half of it 13.5, and 2 x atan(13.5 / 26) is 54.88 degrees.
  const double hfov = 2 * std::atan(13.5 / 26) * 180 / M_PI;
  std::vector<std::string> photos;
  for (int i = 0; i < 5; ++i) {
    const fs::path file = root / ("phone" + std::to_string(i) + ".jpg");
    // Neighbours are 30 degrees apart and each view is almost 55 wide, so they share about 25
    // degrees.
    const wxImage shown = scene.view(300, 400, hfov, 30.0 * i, 0, 0);
    // The 300 x 400 view is turned anticlockwise and stored as 400 x 300. Orientation 6 tells a
    // reader to turn it clockwise, which brings it upright again.
    ASSERT_TRUE(shown.Rotate90(false).SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_JPEG));
    phone_exif::write(file.string(), 26);
    photos.push_back(file.string());
  }
  const fs::path out = root / "out" / "pano.jpg", report = root / "out" / "report.json";
  // The whole sphere, whose size the check below reads.
  std::vector<std::string> args = {"--no-crop", "--report", report.string(), "-o", out.string()};
  args.insert(args.end(), photos.begin(), photos.end());
  const Result result = Stitch(args);
  ASSERT_EQ(0, result.status) << result.err;
  // The default size is the window's proposal, which never enlarges: a photo pixel at the
  // centre of 300 across 54.9 degrees is a pixel of a sphere about 1815 wide, not the last
  // saved 4000.
  const wxImage pano(wxString::FromUTF8(out.string()));
  ASSERT_TRUE(pano.IsOk());
  // Half of 300 pixels over the tangent of half the field, 150 / 0.519, is about 289 pixels a
  // radian at the centre; times 2 pi that is about 1815 for the full circle. A program that read
  // the long side's angle or ignored the orientation would miss this by far more than 10.
  EXPECT_NEAR(2 * M_PI * 150 / std::tan(hfov * M_PI / 360), pano.GetWidth(), 10);
  EXPECT_EQ(pano.GetWidth(), 2 * pano.GetHeight());
  const Json::Value json = Report(report);
  EXPECT_EQ("normal", json["lens"]["type"].asString());
  EXPECT_NEAR(hfov, json["lens"]["hfov"].asDouble(), 0.01);
  std::map<std::string, double> yaws = Yaws(json);
  ASSERT_EQ(5u, yaws.size());
  // Measured from the first photo, since the origin is free. The sign counts here: yaw must grow
  // in the direction in which the views were rendered.
  for (int i = 1; i < 5; ++i) EXPECT_NEAR(30.0 * i, yaws[photos[i]] - yaws[photos[0]], 0.5) << photos[i];
}

// Circular fisheye shots with --hfov and no --lens: the circle on their borders keeps them
// fisheyes, and the panorama is the one --lens circular gives.
TEST_F(StitchCli, FieldOfViewAloneKeepsTheFisheyeThePicturesShow) {
  const CubeViews scene(500);
  ASSERT_TRUE(scene.ok());
  constexpr int kFrame = 480;
  std::vector<std::string> photos;
  for (int i = 0; i < 4; ++i) {
    // Four shots a quarter turn apart, each covering nearly 180 degrees, so neighbours share about
    // half their field.
    const double yaw = 90.0 * i * M_PI / 180, cy = std::cos(yaw), sy = std::sin(yaw);
    wxImage shot(kFrame, kFrame, true);
    unsigned char* px = shot.GetData();
    const double c = kFrame / 2.0;
    for (int y = 0; y < kFrame; ++y)
      for (int x = 0; x < kFrame; ++x, px += 3) {
        const double u = x + 0.5 - c, v = y + 0.5 - c, r = std::hypot(u, v);
        // The circle stops 4 pixels short of the frame, at radius 236 of 240, which leaves the
        // black border that marks a fisheye. Skipping a pixel still moves px on, because the step
        // is in the loop's header.
        if (r >= c - 4) continue;  // black around the circle
        // The angle from the axis grows evenly with the radius: 120 of 240 pixels is 45 degrees. s
        // scales the offsets so that, with the cosine as depth, the direction has length 1; at
        // radius 0 it avoids a division by zero.
        const double theta = r / c * (M_PI / 2), s = r > 0 ? std::sin(theta) / r : 0;
        const double dx = u * s, dy = v * s, dz = std::cos(theta);
        // Turns the direction about the vertical axis by the shot's yaw. At 90 degrees the centre
        // of the picture, (0, 0, 1), becomes (1, 0, 0).
        scene.colour(cy * dx + sy * dz, dy, -sy * dx + cy * dz, px);
      }
    const fs::path file = root / ("fisheye" + std::to_string(i) + ".png");
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG));
    photos.push_back(file.string());
  }
  // The lens options of one run and what came of it, kept so that the two can be compared after
  // the loop.
  struct Run {
    std::vector<std::string> lens;
    Json::Value report;
    wxImage pano;
  } runs[] = {{{"--hfov", "180"}, {}, {}}, {{"--lens", "circular", "--hfov", "180"}, {}, {}}};
  int n = 0;
  for (Run& run : runs) {
    SCOPED_TRACE(run.lens.size() == 2 ? "--hfov alone" : "--lens circular");
    const fs::path out = root / "out" / ("pano" + std::to_string(n) + ".png");
    // n is raised here, after the panorama's name has used it, so both files of a run carry the
    // same number and the second run does not overwrite the first.
    const fs::path report = root / "out" / ("report" + std::to_string(n++) + ".json");
    std::vector<std::string> args = run.lens;
    for (const std::string& a : {std::string("--width"), std::string("1000"), std::string("--report"),
                                 report.string(), std::string("-o"), out.string()})
      args.push_back(a);
    args.insert(args.end(), photos.begin(), photos.end());
    const Result result = Stitch(args);
    ASSERT_EQ(0, result.status) << result.err;
    run.report = Report(report);
    // In the first run nothing on the command line says so; the type must come from the pictures.
    EXPECT_EQ("circular", run.report["lens"]["type"].asString());
    run.pano.LoadFile(wxString::FromUTF8(out.string()));
    ASSERT_TRUE(run.pano.IsOk());
  }
  std::map<std::string, double> alone = Yaws(runs[0].report), given = Yaws(runs[1].report);
  ASSERT_EQ(4u, alone.size());
  for (const std::string& photo : photos) EXPECT_NEAR(given[photo], alone[photo], 0.05) << photo;
  // Fatal checks, because the loop below reads both pictures with a single count of bytes.
  ASSERT_EQ(runs[1].pano.GetWidth(), runs[0].pano.GetWidth());
  ASSERT_EQ(runs[1].pano.GetHeight(), runs[0].pano.GetHeight());
  const std::size_t bytes = std::size_t(runs[0].pano.GetWidth()) * runs[0].pano.GetHeight() * 3;
  double difference = 0;
  for (std::size_t i = 0; i < bytes; ++i)
    difference += std::abs(int(runs[0].pano.GetData()[i]) - int(runs[1].pano.GetData()[i]));
  // The mean difference must stay below one step of the 255 in a colour value, which allows for
  // rounding and for poses that differ by a trace.
  EXPECT_LT(difference / bytes, 1.0);
}

}  // namespace
