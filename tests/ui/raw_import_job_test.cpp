/*
 * Drives a whole RAW import: MakeSettings plans one output per source file, the settings may then
 * be edited, and ConvertAll runs the converter and collects the finished paths. Progress objects
 * record which files were started and decide when to stop. The tests cover name clashes, files
 * that fail, stops between files and stops in the middle of one. Most conversions use the real
 * dcraw on small DNG files, while the last test uses shell scripts that never finish by
 * themselves.
 */
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "tests/platform/process_state.h"
#include "tests/ui/raw_test_support.h"
#include "ui/raw/RawConvertProgress.h"
#include "ui/raw/RawImportJob.h"
#include "ui/raw/WhiteBalancePresets.h"

namespace {

using namespace rawtest;

wxArrayString paths(std::initializer_list<fs::path> list) {
  wxArrayString a;
  for (const fs::path& p : list) a.Add(wxString::FromUTF8(p.string()));
  return a;
}

// Follows the order of the settings, which the tests expect to match the order of the sources.
std::vector<std::string> outputNames(const RawImportJob& job) {
  std::vector<std::string> n;
  for (const RawFileSetting* s : job.Settings()) n.push_back(rawPath(s->outputPath).filename());
  return n;
}

TEST(RawImportJobSettings, PrivateFolderAndOneOutputPerFile) {
  TempFolder dir;
  const fs::path out = dir / "run" / "raw";
  RawImportJob job(kDcraw);
  // Sources from different folders share a name, and neither "run" nor "raw" exists yet. The
  // second and third IMG_0001.CR2 get -2 and -3 before the .tiff ending, while IMG_0002.NEF
  // between them keeps its plain name.
  job.MakeSettings(paths({"/a/IMG_0001.CR2", "/b/IMG_0001.CR2", "/a/IMG_0002.NEF",
                          "/c/IMG_0001.CR2"}),
                   wxString::FromUTF8(out.string()));
  EXPECT_EQ((std::vector<std::string>{"IMG_0001.CR2.tiff", "IMG_0001.CR2-2.tiff",
                                      "IMG_0002.NEF.tiff", "IMG_0001.CR2-3.tiff"}),
            outputNames(job));
  struct stat st {};
  ASSERT_EQ(0, ::stat(out.c_str(), &st));
  // The folder is open to its owner alone, so other users cannot list or read the converted
  // pictures.
  EXPECT_EQ(0700u, st.st_mode & 0777);
  for (const RawFileSetting* s : job.Settings()) {
    EXPECT_EQ(out, rawPath(s->outputPath).parent_path());
    EXPECT_EQ(0, s->whiteBalanceMode);
    EXPECT_EQ(0.0, s->brightness);
    EXPECT_EQ(16, s->bitDepth);
  }

  // A later import of the same run keeps clear of files already there.
  RawImportJob again(kDcraw);
  // The new job has planned nothing itself, so the -2 can only come from finding this file on
  // disk.
  std::ofstream(out / "IMG_0002.NEF.tiff") << "x";
  again.MakeSettings(paths({"/d/IMG_0002.NEF"}), wxString::FromUTF8(out.string()));
  EXPECT_EQ(std::vector<std::string>{"IMG_0002.NEF-2.tiff"}, outputNames(again));
}

TEST(RawImportJobSettings, MissingConverterNamesThePackage) {
  TempFolder dir;
  // Also holds on a machine without dcraw, where a problem is the right answer.
  EXPECT_TRUE(RawImportJob::ConverterProblem(kDcraw).empty() || !haveDcraw());
  // Three paths that cannot be used: a file that does not exist, a bare relative name and a
  // folder.
  for (const fs::path& p : {dir / "dcraw", fs::path("dcraw"), dir.path()}) {
    wxString why = RawImportJob::ConverterProblem(wxString::FromUTF8(p.string()));
    EXPECT_NE(wxNOT_FOUND, why.Find("\"dcraw\"")) << p;
  }
}

// Records the files as they start and asks to stop at a chosen index. Files are told apart by
// index rather than by name, so two sources with the same name are counted twice.
class Progress : public RawConvertProgress {
 public:
  explicit Progress(int stopAtFile = -1) : stopAt_(stopAtFile) {}
  bool Update(std::size_t index, std::size_t, const wxString& name) override {
    // Called again and again while a file converts: count each file once.
    if (!name.empty() && int(index) != last_) {
      started.push_back(name.utf8_string());
      last_ = int(index);
    }
    // With the default of -1 no file index matches, so the import runs to its end.
    return int(index) != stopAt_;
  }
  std::vector<std::string> started;

 private:
  int stopAt_;
  int last_ = -1;
};

class RawImportJobDcraw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDcraw()) GTEST_SKIP() << "dcraw is not installed";
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    ASSERT_TRUE(writeDng(dir / "one" / "IMG_0001.dng"));
    // Half the size of the first picture, so a width of 64 or 128 tells which source an output
    // came from.
    ASSERT_TRUE(writeDng(dir / "two" / "IMG_0001.dng", {"NIKON", "D70", 64, 48}));
    std::ofstream(dir / "x.NEF") << "not a raw file\n";
    // The folder is only named here; MakeSettings has to create it.
    out = wxString::FromUTF8((dir / "out").string());
  }
  TempFolder dir;
  wxString out;
};

TEST_F(RawImportJobDcraw, SameNamesFromTwoFoldersGiveTwoOutputs) {
  RawImportJob job(kDcraw);
  job.MakeSettings(paths({dir / "one" / "IMG_0001.dng", dir / "two" / "IMG_0001.dng"}), out);
  wxArrayString result;
  Progress progress;
  ASSERT_TRUE(job.ConvertAll(result, &progress));
  ASSERT_EQ(2u, result.size());
  // The widths prove that the two equally named files were neither mixed up nor written over each
  // other.
  EXPECT_EQ(128, readTiff(rawPath(result[0])).width);
  EXPECT_EQ(64, readTiff(rawPath(result[1])).width);
  EXPECT_EQ((std::vector<std::string>{"IMG_0001.dng", "IMG_0001.dng"}), progress.started);
  EXPECT_TRUE(job.Failures().empty());
  EXPECT_TRUE(job.FailureMessage().empty());
}

TEST_F(RawImportJobDcraw, FailedFilesAreLeftOutAndNamed) {
  RawImportJob job(kDcraw);
  job.MakeSettings(paths({dir / "x.NEF", dir / "one" / "IMG_0001.dng"}), out);
  wxArrayString result;
  // One bad file does not fail the import: the result is true and holds the files that did
  // convert.
  ASSERT_TRUE(job.ConvertAll(result));
  ASSERT_EQ(1u, result.size());
  EXPECT_EQ("IMG_0001.dng.tiff", rawPath(result[0]).filename());
  ASSERT_EQ(1u, job.Failures().size());
  EXPECT_EQ("x.NEF", job.Failures()[0].file);
  wxString message = job.FailureMessage();
  EXPECT_NE(wxNOT_FOUND, message.Find("x.NEF: ")) << message;
  EXPECT_NE(wxNOT_FOUND, message.Find(wxString::FromUTF8(job.Failures()[0].reason)));
  EXPECT_FALSE(job.Failures()[0].reason.empty());
}

TEST_F(RawImportJobDcraw, EachFileConvertsWithTheChosenBalanceAndItsBrightness) {
  // Must be in place before ConvertAll. It notes the arguments and still runs dcraw, so real
  // outputs are made.
  RecordingHook hook;
  RawImportJob job(kDcraw);
  job.MakeSettings(paths({dir / "one" / "IMG_0001.dng", dir / "two" / "IMG_0001.dng"}), out);
  // Index 2 is the first named preset, after "As Shot" and "Auto".
  auto preset = whiteBalancePresets("Nikon", "D70")[2];
  // These pointers lead to the job's own settings, so edits made through them reach the next
  // ConvertAll.
  auto settings = job.Settings();
  settings[1]->brightness = -2.5;
  for (RawFileSetting* s : settings) {
    s->whiteBalanceMode = 2;
    std::copy(preset.multipliers, preset.multipliers + 4, s->multipliers.begin());
  }
  wxArrayString result;
  Progress progress;
  ASSERT_TRUE(job.ConvertAll(result, &progress));
  EXPECT_EQ(2u, result.size());
  ASSERT_EQ(2u, hook.calls.size());
  EXPECT_EQ("-c -T -r 1.343750 1.000000 2.816406 0.000000 -6 -W -g 2.222 4.5 -b 1.000000 SRC",
            joined(hook.options(0)));
  EXPECT_EQ("-c -T -r 1.343750 1.000000 2.816406 0.000000 -6 -W -g 2.222 4.5 -b 0.500000 SRC",
            joined(hook.options(1)));
  EXPECT_EQ((dir / "two" / "IMG_0001.dng").string(), hook.calls[1].back());

  // Mode 1 must send -a and leave the multipliers, which are still stored, unused.
  for (RawFileSetting* s : settings) s->whiteBalanceMode = 1;
  result.clear();
  ASSERT_TRUE(job.ConvertAll(result));
  // Calls 0 and 1 belong to the first run, so index 2 is the first file of this one.
  EXPECT_EQ("-c -T -a -6 -W -g 2.222 4.5 -b 1.000000 SRC", joined(hook.options(2)));
}

TEST_F(RawImportJobDcraw, StoppingReturnsNothingAndRemovesTheOutputs) {
  RawImportJob job(kDcraw);
  job.MakeSettings(paths({dir / "one" / "IMG_0001.dng", dir / "two" / "IMG_0001.dng"}), out);
  wxArrayString result;
  Progress progress(1);  // asks to stop once the first file is done
  EXPECT_FALSE(job.ConvertAll(result, &progress));
  EXPECT_TRUE(result.empty());
  // Progress notes a named file before it answers, so a single entry means that the refused report
  // for the second file carried no name.
  EXPECT_EQ(std::vector<std::string>{"IMG_0001.dng"}, progress.started);
  // The first file had been converted in full, yet its output goes too; the folder itself stays.
  EXPECT_TRUE(fs::is_empty(rawPath(out)));
}

}  // namespace

namespace {

// Asks to stop once `ms` have passed since the first report.
class StopAfter : public RawConvertProgress {
 public:
  explicit StopAfter(int ms) : ms_(ms) {}
  bool Update(std::size_t, std::size_t, const wxString& name) override {
    const auto now = std::chrono::steady_clock::now();
    // Time counts from the first report rather than from construction, so setup work does not use
    // up the delay.
    if (!first_) first_ = now;
    // Comparing with the last name is enough here because the two sources are named differently.
    if (!name.empty() && (started.empty() || started.back() != name.utf8_string()))
      started.push_back(name.utf8_string());
    if (now - *first_ < std::chrono::milliseconds(ms_)) return true;
    // Keeps the moment of the first refusal, since later reports are refused as well and must not
    // move it.
    if (!stoppedAt) stoppedAt = now;
    return false;
  }
  std::vector<std::string> started;
  std::optional<std::chrono::steady_clock::time_point> stoppedAt;

 private:
  int ms_;
  std::optional<std::chrono::steady_clock::time_point> first_;
};


// The first script ends when asked to. The second ignores TERM, so it has to be killed after a
// grace time, and the two seconds expected for it show that it was given that time.
TEST(RawImportJobStop, AConverterThatNeverEndsIsEndedAndNothingOfItStays) {
  struct Case {
    const char* name;
    const char* body;  // after the line that notes the converter's pid
    double atLeast;    // seconds from the stop to the end
  } cases[] = {
      {"writes half a TIFF and waits", "printf 'II*\\000half'\nexec sleep 1000\n", 0},
      {"ignores the request to end", "trap '' TERM\nprintf 'II*'\nwhile :; do sleep 0.05; done\n",
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const fs::path pidFile = dir / "pid";
    const fs::path converter = dir / "converter";
    // The script notes its own pid first. In the first case exec turns the shell into sleep under
    // the same pid, so the file still names the process that waits. The temporary stream closes at
    // the end of the statement, which matters because Linux refuses to run a file that is open for
    // writing.
    std::ofstream(converter) << "#!/bin/sh\necho $$ > '" << pidFile.string() << "'\n" << c.body;
    fs::permissions(converter, fs::perms::owner_all);
    for (const char* name : {"IMG_0001.CR2", "IMG_0002.CR2"}) std::ofstream(dir / name) << "raw";

    RawImportJob job(wxString::FromUTF8(converter.string()));
    const wxString out = wxString::FromUTF8((dir / "out").string());
    job.MakeSettings(paths({dir / "IMG_0001.CR2", dir / "IMG_0002.CR2"}), out);
    wxArrayString result;
    // Leaves the script 300 ms to write its pid and part of a TIFF before the stop.
    StopAfter progress(300);
    EXPECT_FALSE(job.ConvertAll(result, &progress));
    // The time point is read next, so the test ends here if no stop was ever asked for.
    ASSERT_TRUE(progress.stoppedAt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                         *progress.stoppedAt)
                               .count();
    EXPECT_GE(seconds, c.atLeast);
    // Leaves 1.5 seconds of slack for a busy machine, far less than the 1000 seconds the first
    // script would sleep.
    EXPECT_LT(seconds, c.atLeast + 1.5);

    EXPECT_TRUE(result.empty());
    EXPECT_EQ(std::vector<std::string>{"IMG_0001.CR2"}, progress.started);
    // Unlike a file that was never started, the one cut off midway is listed as a failure with its
    // own reason.
    ASSERT_EQ(1u, job.Failures().size());
    EXPECT_EQ("IMG_0001.CR2", job.Failures()[0].file);
    EXPECT_EQ("the conversion was stopped", job.Failures()[0].reason);
    EXPECT_NE(wxNOT_FOUND, job.FailureMessage().Find("IMG_0001.CR2: the conversion was stopped"));
    EXPECT_TRUE(fs::is_empty(rawPath(out))) << "a partial output stayed";

    std::ifstream pidIn(pidFile);
    pid_t pid = 0;
    ASSERT_TRUE(pidIn >> pid);
    // The process itself must be gone too, not just its output.
    EXPECT_TRUE(process_test::endsWithin(pid, std::chrono::seconds(1)));
  }
}

}  // namespace
