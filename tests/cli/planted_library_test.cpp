// The built programs start from a folder that holds junk under the names of the libraries they
// load: the loader must look only where the programs name, never in the current folder.
#include <gtest/gtest.h>

#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The file names of every shared object this process has loaded, which links the same
// libraries as the programs, and those the programs need beside them.
std::set<std::string> LibraryNames() {
  std::set<std::string> names = {"libtiff.so.6", "libkjblend.so", "libjpeg.so.62", "libpng16.so.16", "libc.so.6",
                                 "libstdc++.so.6", "libwx_baseu-3.2.so.0", "libwx_gtk3u_core-3.2.so.0"};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (!path.empty()) static_cast<std::set<std::string>*>(data)->insert(fs::path(path).filename().string());
        return 0;
      },
      &names);
  return names;
}

struct Started {
  int status = -1;
  std::string out;
};

// The program run in folder with its output in a file there; the environment without the
// loader's own search variables, which would hide what the program itself names.
Started RunIn(const fs::path& folder, const std::string& program, const std::string& argument) {
  const fs::path out = folder / "started.out";
  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("LD_PRELOAD");
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::FILE* file = std::freopen(out.c_str(), "w", stdout);
    if (!file || !std::freopen(out.c_str(), "a", stderr)) _exit(126);
    execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Started started;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) started.status = WEXITSTATUS(status);
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  started.out = text.str();
  return started;
}

TEST(PlantedLibrary, TheBuiltProgramsStartBesideJunkLibraries) {
  std::string templ = (fs::temp_directory_path() / "velmora-planted-XXXXXX").string();
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  const fs::path folder = templ;
  const std::set<std::string> names = LibraryNames();
  ASSERT_GT(names.size(), 8u) << "the loaded libraries were not found";
  for (const std::string& name : names) std::ofstream(folder / name) << "not a library\n";

  std::vector<std::pair<std::string, std::string>> programs = {{VELMORA_STITCH, "velmora-stitch "}};
#ifdef VELMORA_WINDOW_PROGRAM
  programs.emplace_back(VELMORA_WINDOW_PROGRAM, "velmora ");
#endif
  for (const auto& [program, version] : programs) {
    SCOPED_TRACE(program);
    const Started started = RunIn(folder, program, "--version");
    EXPECT_EQ(0, started.status) << started.out;
    EXPECT_EQ(0u, started.out.rfind(version, 0)) << started.out;
  }
  fs::remove_all(folder);
}

}  // namespace
