// Nothing in the program compiles the graphics-card texts, so these checks do: every
// transform text of the source and panorama projections, every kernel text and the
// photometric variants go into a fragment program that glslangValidator must accept.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "algorithms/PTools/Transform.h"
#include "algorithms/photometric/ResponseTransform.h"
#include "tests/vigra_ext/glsl_harness.h"
#include "vigra_ext/interpolators/InterpolatorNumber.h"
#include "vigra_ext/interpolators/KernelGlsl.h"
#include "zeriv_utils/GlslStream.h"

// Builds fragment programs from generated transform, kernel and photometric texts and has an
// external validator judge them. The helpers produce the texts, the tests wrap them into complete
// programs, and the fixture writes these to a temporary folder and starts one validator process
// for the whole batch. Only the syntax and types of the texts are checked here, not the values
// they compute. Where the validator is not installed, the tests are skipped. The declaration below
// hands this process's environment on to the validator.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace ZerivBase;

const char* const validator = "/usr/bin/glslangValidator";

class GlslCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(validator)) GTEST_SKIP() << "glslang-tools is not installed (scripts/install-deps.sh)";
    // mkdtemp replaces the X characters in place, so it needs a writable string. dir_ is set only
    // after it succeeded.
    std::string pattern = (fs::temp_directory_path() / "velmora-glsl-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, when there is no folder to remove.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  using Program = std::pair<std::string, std::string>;  // name, text

  // Compiles the fragment programs, each on its own, in one run of the validator; its
  // messages (they name the file) on failure.
  ::testing::AssertionResult compile(const std::vector<Program>& programs) {
    std::vector<std::string> args{validator};
    for (const auto& [name, text] : programs) {
      // The validator takes the shader stage from the file extension. Names must differ within a
      // batch, or one program would overwrite another.
      const fs::path file = dir_ / (name + ".frag");
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the validator starts.
      std::ofstream(file) << text;
      args.push_back(file.string());
    }
    const fs::path log = dir_ / "validator.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This has to follow the opening of the log, so that error output joins standard output there.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers are taken only once args is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so rc is tested and not errno.
    const int rc = posix_spawn(&pid, validator, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return ::testing::AssertionFailure() << "cannot start " << validator;
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a normal exit with status 0 counts; a validator ended by a signal falls through to the
    // failure with its log.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    std::ifstream in(log);
    std::stringstream messages;
    messages << in.rdbuf();
    return ::testing::AssertionFailure() << messages.str();
  }

  fs::path dir_;
};

NamedVariables lens(double hfov) {
  NamedVariables vars;
  const std::pair<const char*, double> values[] = {{"v", hfov}, {"y", 15}, {"p", -8}, {"r", 3},  {"a", 0.001},
                                                   {"b", -0.01}, {"c", 0.002}, {"d", 4}, {"e", -3}, {"g", 0.001},
                                                   {"t", 0.0005}, {"TrX", 0}, {"TrY", 0}, {"TrZ", 0}};
  for (const auto& [name, value] : values) vars.insert({name, Variable(name, value)});
  return vars;
}

struct Source {
  int projection;
  double hfov;
};
// The lens projections the program uses: rectilinear, panorama, circular and full-frame
// fisheye, equirectangular, orthographic, stereographic, the fisheye lens model.
const Source sources[] = {{0, 60}, {1, 90}, {2, 150}, {3, 120}, {4, 90}, {8, 120}, {10, 150}, {20, 150}};
constexpr int panoramaProjections = 22;  // every projection libpano13 2.9.21 builds

// A view each projection can show (the two- and three-plane ones stay below 180 degrees).
double panoramaHfov(int projection) {
  switch (projection) {
    case 0: return 120;
    case 17:
    case 18: return 150;
    default: return 300;
  }
}

std::vector<std::string> kernelTexts() {
  std::vector<std::string> texts;
  for (int number = 0; number < vigra_ext::kernelCount; ++number) {
    // withKernel turns the run-time number into a kernel type. The lambda uses its argument only
    // for that type, and each kernel gets a new stream so that the texts do not run together.
    texts.push_back(vigra_ext::withKernel(number, [](auto kernel) {
      std::ostringstream os = zeriv_utils::makeGlslStream();
      vigra_ext::writeKernelGlsl<decltype(kernel)>(os);
      return os.str();
    }));
  }
  return texts;
}

template <class T>
std::string photometricText(const SrcPanoImage& image, const std::function<void(Photometric::InvResponseTransform<T, double>&)>& setup) {
  // The setup has to run before writeGlsl, since the text depends on the output settings made
  // there. The two vectors are only needed for the call; the caller gets the text alone.
  Photometric::InvResponseTransform<T, double> t(image);
  setup(t);
  std::ostringstream os = zeriv_utils::makeGlslStream();
  std::vector<double> inv, dest;
  t.writeGlsl(os, inv, dest);
  return os.str();
}

std::vector<std::string> photometricTexts() {
  SrcPanoImage linear;
  linear.setSize(vigra::Size2D(400, 300));
  linear.setResponseType(1);
  linear.setVigCorrMode(0);
  // The copy is taken before the response and vignetting settings change, so linear itself stays
  // as it is for its own variants and for flat.
  SrcPanoImage emor = linear;
  emor.setResponseType(0);
  emor.setVigCorrMode(5);
  emor.setRadialVigCorrCoeff({1.0, -0.2, 0.05, -0.01});
  emor.setExposureValue(0.5);
  emor.setWhiteBalanceRed(1.1);
  SrcPanoImage flat = linear;
  flat.setVigCorrMode(2);
  std::vector<double> out(1024);
  // Dividing by 1023 makes the ramp run from exactly 0 to exactly 1 over the 1024 entries.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i / 1023.0;
  return {
      photometricText<unsigned char>(linear, [](auto&) {}),
      photometricText<unsigned char>(emor, [&](auto& t) { t.setOutput(1.0, out, 255.0); }),
      photometricText<unsigned short>(emor, [](auto& t) { t.setHDROutput(true); }),
      photometricText<float>(flat, [](auto&) {}),
      photometricText<double>(emor, [](auto&) {}),
      photometricText<short>(linear, [&](auto& t) { t.setOutput(0.5, out, 32767.0); }),
  };
}

TEST_F(GlslCompile, EveryTextCompilesInAFragmentProgram) {
  const std::vector<std::string> kernels = kernelTexts();
  const std::vector<std::string> photometrics = photometricTexts();
  std::vector<Program> programs;
  int index = 0;
  for (const Source& source : sources) {
    // index runs on across the sources, which gives 8 * 22 = 176 programs and rotates the other
    // parts against the transforms. For the second source and panorama 3 it is 22 + 3 = 25: odd,
    // so the 150 compatibility version, and photometric text 25 % 6 = 1.
    for (int panorama = 0; panorama < panoramaProjections; ++panorama, ++index) {
      PTools::Transform t;
      t.buildPanoToImageStack(vigra::Diff2D(400, 300), lens(source.hfov), source.projection, vigra::Diff2D(1000, 500),
                              panorama, {}, panoramaHfov(panorama), vigra::Diff2D(0, 0));
      std::ostringstream os = zeriv_utils::makeGlslStream();
      t.writeGlsl(os);
      // Each kernel and photometric text meets many transforms and both language versions.
      const glsl_test::Version version =
          index % 2 == 0 ? glsl_test::Version::Glsl130 : glsl_test::Version::Glsl150Compatibility;
      const std::string program = glsl_test::fullProgram(version, os.str(), kernels[index % kernels.size()],
                                                         photometrics[index % photometrics.size()]);
      // Source and panorama number together make the name unique, and a validator message then
      // tells which pair failed.
      programs.emplace_back("src" + std::to_string(source.projection) + "_pano" + std::to_string(panorama), program);
    }
  }
  EXPECT_TRUE(compile(programs));
}

TEST_F(GlslCompile, ValueCheckProgramsCompile) {
  std::vector<Program> programs;
  for (const std::string& kernel : kernelTexts())
    programs.emplace_back("kernel" + std::to_string(programs.size()), glsl_test::kernelProgram(kernel));
  PTools::Transform t;
  t.buildPanoToImageStack(vigra::Diff2D(400, 300), lens(60), 0, vigra::Diff2D(1000, 500), 2, {}, 360,
                          vigra::Diff2D(0, 0));
  std::ostringstream os = zeriv_utils::makeGlslStream();
  t.writeGlsl(os);
  programs.emplace_back("transform", glsl_test::transformProgram(os.str()));
  EXPECT_TRUE(compile(programs));
}

// The validator really rejects a slip, or the checks above prove nothing.
TEST_F(GlslCompile, ABrokenTextFails) {
  // A correct program goes along with the broken one, so the run must fail even if just one file
  // of a batch is rejected.
  const auto result = compile({{"fine", glsl_test::kernelProgram("    return f;\n")},
                               {"broken", glsl_test::kernelProgram("    return undefinedName * f;\n")}});
  EXPECT_FALSE(result);
  // Looking for the identifier shows that the slip itself was reported, and not that the validator
  // merely failed to start.
  EXPECT_NE(std::string::npos, std::string(result.message()).find("undefinedName"));
}

}  // namespace
