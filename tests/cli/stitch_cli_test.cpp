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
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>
#include <wx/image.h>
#include <wx/init.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// As the program names photos: absolute, without "..".
const std::string kData =
    (fs::absolute(VELMORA_TEST_DATA "/photos/").lexically_normal()).string();

std::string View(int i) { return kData + "grid6/view0" + std::to_string(i) + ".png"; }

std::vector<std::string> Grid6() {
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) files.push_back(View(i));
  return files;
}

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
  const std::string prefix = "velmora-stitch: ";
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0 && line.find(':', prefix.size()) == std::string::npos)
      steps.push_back(line.substr(prefix.size()));
  return steps;
}

// Entries of the run folders ("velmora-XXXXXX") a run leaves below a folder.
std::vector<std::string> RunFolders(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("velmora-", 0) == 0) found.push_back(it->path());
  return found;
}

struct Result {
  int status = -1;
  std::string out, err;
};

class StitchCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static wxInitializer toolkit;
    wxInitAllImageHandlers();
  }
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-cli-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root = templ;
    for (const char* sub : {"home", "tmp", "out"}) fs::create_directories(root / sub);
  }
  void TearDown() override { fs::remove_all(root); }

  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> env = {"VELMORA_HOME=" + (root / "home").string(),
                                    "TMPDIR=" + (root / "tmp").string(), "LC_ALL=C"};
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("VELMORA_HOME=", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0 &&
          entry.rfind("LC_ALL=", 0) != 0)
        env.push_back(entry);
    }
    std::vector<std::string> argv = {VELMORA_STITCH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (std::string& a : argv) cargv.push_back(a.data());
    for (std::string& e : env) cenv.push_back(e.data());
    cargv.push_back(nullptr);
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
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
    if (waitpid(pid, &status, 0) == pid)
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(root / "stdout");
    result.err = ReadFile(root / "stderr");
    return result;
  }
  Result Stitch(const std::vector<std::string>& args) { return Wait(Start(args)); }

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
    for (int i = 0; i < 800 * 600 * 3; ++i) p[i] = static_cast<unsigned char>(random() >> 24);
    const fs::path path = root / name;
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    return path;
  }

  Json::Value Report(const fs::path& file) {
    Json::Value value;
    std::ifstream in(file);
    Json::CharReaderBuilder builder;
    std::string errors;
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
  EXPECT_TRUE(version.err.empty()) << version.err;
}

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
  const auto with = [&](std::vector<std::string> args, bool withLens = true) {
    if (withLens) args.insert(args.begin(), lens.begin(), lens.end());
    return args;
  };
  const Case cases[] = {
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
      {"quality", with({"--quality", "0", "-o", out, View(0), View(1)}), "--quality"},
      {"format", with({"-o", (root / "out" / "pano.xyz").string(), View(0), View(1)}), "format"},
      {"folder not writable", with({"-o", "/proc/pano.jpg", View(0), View(1)}), "cannot be written"},
      {"no lens known", with({"-o", out, View(0), View(1)}, false), "--lens and --hfov"},
      {"unknown option", with({"--colour", "-o", out, View(0), View(1)}), "unknown option"},
      {"no output", with({View(0), View(1)}), "-o OUTPUT"},
      {"width and full size", with({"--width", "1000", "--full-size", "-o", out, View(0)}),
       "exclude"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = Stitch(c.args);
    EXPECT_EQ(2, result.status) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(out));
    // Refused before detection starts: no step of a job was begun.
    for (const std::string& step : StepLines(result.err))
      EXPECT_EQ(step.find("detect"), std::string::npos) << step;
    ExpectNoRunFolders();
  }
}

TEST_F(StitchCli, PhotosThatShareNothingAreRefused) {
  const fs::path report = root / "out" / "report.json";
  const Result result = Stitch({"--lens", "normal", "--hfov", "43.6", "--report", report.string(),
                                "-o", (root / "out" / "pano.jpg").string(),
                                NoisePhoto("a.png", 1).string(), NoisePhoto("b.png", 2).string()});
  EXPECT_EQ(1, result.status) << result.err;
  const Json::Value json = Report(report);
  EXPECT_EQ("refused", json["result"].asString());
  EXPECT_FALSE(json["message"].asString().empty());
  EXPECT_FALSE(fs::exists(root / "out" / "pano.jpg"));
  ExpectNoRunFolders();
}

// A set with a photo that belongs to none: the panorama of the others, and the report of it.
TEST_F(StitchCli, MakesThePanoramaAndReportsTheRun) {
  std::vector<std::string> photos = Grid6();
  const fs::path stranger = NoisePhoto("stranger.png", 7);
  photos.push_back(stranger.string());
  const fs::path out = root / "out" / "pano.jpg";
  const fs::path report = root / "out" / "report.json";
  std::vector<std::string> args = {"--lens", "normal", "--hfov", "43.6", "--width", "1000",
                                   "--report", report.string(), "-o", out.string()};
  args.insert(args.end(), photos.begin(), photos.end());
  const Result result = Stitch(args);
  ASSERT_EQ(0, result.status) << result.err;

  const wxImage pano(wxString::FromUTF8(out.string()));
  ASSERT_TRUE(pano.IsOk());
  EXPECT_EQ(1000, pano.GetWidth());
  EXPECT_EQ(500, pano.GetHeight());

  const Json::Value json = Report(report);
  EXPECT_EQ("made", json["result"].asString());
  EXPECT_TRUE(json.isMember("seed")) << "a run can be repeated";
  EXPECT_EQ(0, json["exit_status"].asInt());
  ASSERT_EQ(6u, json["placed"].size());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(View(i), json["placed"][i].asString());
  ASSERT_EQ(1u, json["left_out"].size());
  EXPECT_EQ(stranger.string(), json["left_out"][0]["file"].asString());
  EXPECT_FALSE(json["left_out"][0]["why"].asString().empty());
  ASSERT_EQ(1u, json["outputs"].size());
  EXPECT_EQ(out.string(), json["outputs"][0].asString());
  EXPECT_EQ(1000, json["output_size"]["width"].asInt());
  EXPECT_EQ("normal", json["lens"]["type"].asString());
  EXPECT_DOUBLE_EQ(43.6, json["lens"]["hfov"].asDouble());
  EXPECT_GT(json["residuals"]["control_points"].asUInt(), 20u);
  EXPECT_LT(json["residuals"]["worst_pair_px"].asDouble(), 3.0);
  EXPECT_FALSE(json["notices"].empty()) << "the photo left out is named";

  // The views are rendered 32 degrees of yaw apart from the left column to the right one; the
  // photo of noise may lend a few stray points.
  ASSERT_EQ(6u, json["poses"].size());
  double yaw0 = 0, yaw2 = 0;
  for (const Json::Value& pose : json["poses"]) {
    if (pose["file"].asString() == View(0)) yaw0 = pose["yaw"].asDouble();
    if (pose["file"].asString() == View(2)) yaw2 = pose["yaw"].asDouble();
  }
  EXPECT_NEAR(32.0, std::fabs(yaw2 - yaw0), 1.0);

  // One line a step on standard error, the steps the report times, in the same order.
  std::vector<std::string> timed;
  double sum = 0;
  for (const Json::Value& step : json["steps"]) {
    timed.push_back(step["name"].asString());
    EXPECT_GE(step["seconds"].asDouble(), 0.0);
    sum += step["seconds"].asDouble();
  }
  EXPECT_EQ(StepLines(result.err), timed) << result.err;
  for (const char* step : {"detect features", "match features", "optimise", "remap", "blend"})
    EXPECT_NE(std::find(timed.begin(), timed.end(), step), timed.end()) << step;
  EXPECT_LE(sum, json["total_seconds"].asDouble() + 1e-6);
  ExpectNoRunFolders();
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
    std::ofstream(out) << "the earlier panorama";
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
    EXPECT_EQ(3, result.status) << result.err;
    EXPECT_EQ("the earlier panorama", ReadFile(out));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root / "out"))
      if (entry.path() != out && entry.path() != report) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ("cancelled or failed", Report(report)["result"].asString());
    ExpectNoRunFolders();
  }
}

}  // namespace
