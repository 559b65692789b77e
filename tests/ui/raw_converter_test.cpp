/*
 * Checks how a RAW conversion is turned into a dcraw command line and what is left on disk
 * afterwards. The argument tests build the vectors without running anything, and the failure test
 * swaps the process runner for a hook that plays a misbehaving program. The fixture tests run the
 * real dcraw on a generated DNG and read the resulting TIFF back, and they are skipped where dcraw
 * is not installed.
 */
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "tests/ui/raw_test_support.h"
#include "ui/raw/RawFileSetting.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace {

using namespace rawtest;

// Sets the two paths and leaves balance, brightness and bit depth at their defaults, because the
// converter calls here take those as separate arguments.
RawFileSetting settingFor(const fs::path& src, const fs::path& out) {
  RawFileSetting s;
  s.sourcePath = wxString::FromUTF8(src.string());
  s.outputPath = wxString::FromUTF8(out.string());
  return s;
}

// Mode 0 becomes -w and mode 1 becomes -a, while custom multipliers become -r with four numbers.
// The 16 bit cases add -6 -W and the gamma pair, which the 8 bit preview goes without. The place
// of -h differs: after the gamma pair for a preset mode, before -6 for custom multipliers.
// Brightness goes through the slider formula, so -2.5 arrives as -b 0.500000.
TEST(RawConverterArguments, OptionsInTheirOrder) {
  RawConverter conv(kDcraw);
  RawFileSetting s = settingFor("/photos/a.NEF", "/out/a.NEF.tiff");
  const double incandescent[4] = {1.34375, 1, 2.816406, 0};
  const struct {
    const char* name;
    std::vector<std::string> argv;
    const char* expected;
  } cases[] = {
      {"camera balance, 16 bit", conv.PresetArguments(s, 0, false, 0.0, 16),
       "-c -T -w -6 -W -g 2.222 4.5 -b 1.000000 SRC"},
      {"first preview", conv.PresetArguments(s, 1, true, 0.0, 8),
       "-c -T -a -h -b 1.000000 SRC"},
      {"auto, half, 16 bit", conv.PresetArguments(s, 1, true, -2.5, 16),
       "-c -T -a -6 -W -g 2.222 4.5 -h -b 0.500000 SRC"},
      {"preset, full size", conv.CustomArguments(s, incandescent, false, 0.0, 16),
       "-c -T -r 1.343750 1.000000 2.816406 0.000000 -6 -W -g 2.222 4.5 -b 1.000000 SRC"},
      {"preset, half size", conv.CustomArguments(s, incandescent, true, 0.1, 16),
       "-c -T -r 1.343750 1.000000 2.816406 0.000000 -h -6 -W -g 2.222 4.5 -b 1.180000 SRC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(kDcraw), c.argv.front()) << c.name;
    EXPECT_EQ("/photos/a.NEF", c.argv.back()) << c.name;
    // The program and the source path were compared above, so the rest can be matched as one
    // readable string.
    std::vector<std::string> options(c.argv.begin() + 1, c.argv.end());
    options.back() = "SRC";
    EXPECT_EQ(c.expected, joined(options)) << c.name;
  }
}

TEST(RawConverterArguments, HostileNamesStayOneAbsoluteArgument) {
  RawConverter conv(kDcraw);
  for (const char* name : {"-w x.NEF", "my photos/it's \"a\" shot.CR2", "--help", "$(id).dng"}) {
    RawFileSetting s = settingFor(name, "/out/x.tiff");
    auto argv = conv.PresetArguments(s, 0, false, 0.0, 16);
    // Making the path absolute puts a slash in front, so a file called "--help" cannot be read as
    // an option. Spaces and quotes stay inside the one element of the vector.
    EXPECT_EQ(fs::absolute(name).string(), argv.back());
    EXPECT_EQ('/', argv.back().front());
    auto custom = conv.CustomArguments(s, whiteBalancePresetTable()[0].multipliers, true, 0, 16);
    EXPECT_EQ(argv.back(), custom.back());
  }
}

// A run whose converter misbehaves never yields an output file.
TEST(RawConverterRun, FailuresLeaveNoOutput) {
  // The folder starts empty and x.NEF is never created in it, so anything found there at the end
  // was left by the conversion.
  TempFolder dir;
  const fs::path out = dir / "a.tiff";
  const struct {
    const char* name;
    int status;
    const char* errors;
    const char* output;
    const char* reason;
  } cases[] = {
      {"status and message", 1, "\nx.NEF: Unexpected end of file\nmore\n", "",
       "x.NEF: Unexpected end of file"},
      {"status only", 2, "", "", "the converter ended with status 2"},
      {"success without a TIFF", 0, "", "not a tiff", "the converter wrote no readable TIFF"},
      {"a TIFF but a failure", 1, "", "II*\0", "the converter ended with status 1"},
      {"not started", -1, "", "", "cannot start"},
  };
  for (const auto& c : cases) {
    // Stands in for the process: it fills the files meant for standard output and standard error,
    // then returns the status. A negative status means the program did not start, and then the
    // reason comes from the error string. Otherwise a non-zero status fails the run whatever was
    // written, with the first non-blank error line as the reason if there is one.
    auto previous = setRawConverterRunHook([&](const std::vector<std::string>&,
                                               const platform::ProcessOptions& files,
                                               std::string* error) {
      std::ofstream(files.stdoutFile, std::ios::binary) << c.output;
      std::ofstream(files.stderrFile, std::ios::binary) << c.errors;
      if (c.status < 0) *error = "cannot start";
      return c.status;
    });
    RawConverter conv(kDcraw);
    EXPECT_FALSE(conv.ConvertPreset(settingFor(dir / "x.NEF", out), 0, false, 0, 16)) << c.name;
    EXPECT_EQ(c.reason, conv.LastError()) << c.name;
    // The hook refers to this round's case, so it has to be taken out before the round ends.
    setRawConverterRunHook(previous);
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.name;  // no output, no partial file
  }
}

TEST(RawConverterRun, MissingConverterFails) {
  TempFolder dir;
  RawConverter conv((dir / "no-dcraw").string());
  EXPECT_FALSE(conv.ConvertPreset(settingFor(dir / "a.dng", dir / "a.tiff"), 0, false, 0, 16));
  // The reason has to name the program that could not be run.
  EXPECT_NE(std::string::npos, conv.LastError().find("no-dcraw")) << conv.LastError();
  EXPECT_FALSE(fs::exists(dir / "a.tiff"));
}

// Each test gets its own fixture object, and with it a fresh folder holding one 128 by 96 DNG.
class RawConverterDcraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test body from running.
    if (!haveDcraw()) GTEST_SKIP() << "dcraw is not installed";
    ASSERT_TRUE(writeDng(dir / "shot.dng"));
  }
  TempFolder dir;
};

TEST_F(RawConverterDcraw, ConvertsIntoAPrivateTiffAndRecordsTheCamera) {
  RawConverter conv(kDcraw);
  // The "out" folder does not exist yet, so the conversion has to create it.
  const fs::path out = dir / "out" / "shot.dng.tiff";
  ASSERT_TRUE(conv.ConvertPreset(settingFor(dir / "shot.dng", out), 0, false, 0.0, 16))
      << conv.LastError();
  // The DNG says "NIKON" but the converter reports "Nikon", which is why the preset lookup must
  // accept both spellings.
  EXPECT_EQ("Nikon", conv.Make());
  EXPECT_EQ("D70", conv.Model());
  EXPECT_TRUE(conv.LastError().empty());
  struct stat st {};
  ASSERT_EQ(0, ::stat(out.c_str(), &st));
  // The mask drops the file type bits and leaves the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  TiffPixels full = readTiff(out);
  EXPECT_EQ(128, full.width);
  EXPECT_EQ(96, full.height);
  EXPECT_EQ(16, full.bits);
  // Nothing beside the RAW file: the converter wrote to its standard output only.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir.path() / "out"), {}));
  EXPECT_FALSE(fs::exists(dir / "shot.tiff"));

  // Writes over the earlier output, so the new size and depth also show that the old file was
  // replaced.
  ASSERT_TRUE(conv.ConvertPreset(settingFor(dir / "shot.dng", out), 1, true, 0.0, 8));
  TiffPixels half = readTiff(out);
  EXPECT_EQ(64, half.width);
  EXPECT_EQ(48, half.height);
  EXPECT_EQ(8, half.bits);
}

TEST_F(RawConverterDcraw, PresetMultipliersReachTheConverter) {
  RawConverter conv(kDcraw);
  const RawFileSetting s = settingFor(dir / "shot.dng", dir / "shot.tiff");
  ASSERT_TRUE(conv.ConvertPreset(s, 0, true, 0.0, 16));
  // At half size the grey band starts at row 96 * 2 / 3 / 2 = 32; starting at 34 keeps clear of
  // the colour bars' edge.
  auto asShot = readTiff(dir / "shot.tiff").mean(34, 48);  // the grey band
  auto presets = whiteBalancePresets(conv.Make(), conv.Model());
  ASSERT_EQ(3u, presets.size());
  ASSERT_TRUE(conv.ConvertCustom(s, presets[2].multipliers, true, 0.0, 16));
  auto incandescent = readTiff(dir / "shot.tiff").mean(34, 48);
  // Comparing blue to red cancels overall brightness. The preset asks for 2.816406 / 1.34375,
  // about 2.1, while the fixture's neutral of 0.5 and 0.7 calls for about 0.71, so the preset must
  // look clearly bluer.
  EXPECT_GT(incandescent[2] / incandescent[0], 1.5 * asShot[2] / asShot[0]);
}

TEST_F(RawConverterDcraw, BrightnessMakesItBrighter) {
  RawConverter conv(kDcraw);
  const RawFileSetting s = settingFor(dir / "shot.dng", dir / "shot.tiff");
  // Below any possible mean, so even a black first picture passes.
  double previous = -1;
  for (double v : {-5.0, -2.5, 0.0, 0.1, 1.0}) {
    ASSERT_TRUE(conv.ConvertPreset(s, 0, true, v, 16));
    auto m = readTiff(dir / "shot.tiff").mean(34, 48);
    EXPECT_GT(m[1], previous) << v;
    previous = m[1];
  }
}

TEST_F(RawConverterDcraw, NotARawFileFailsWithTheConvertersReason) {
  std::ofstream(dir / "x.NEF") << "hello";
  RawConverter conv(kDcraw);
  const fs::path out = dir / "x.NEF.tiff";
  EXPECT_FALSE(conv.ConvertPreset(settingFor(dir / "x.NEF", out), 0, false, 0, 16));
  EXPECT_NE(std::string::npos, conv.LastError().find("x.NEF")) << conv.LastError();
  EXPECT_FALSE(fs::exists(out));
  // A failed run on a fresh converter reports no camera.
  EXPECT_TRUE(conv.Make().empty());
}

}  // namespace
