// The built programs start from a folder that holds junk under the names of the libraries they
// load: the loader must look only where the programs name, never in the current folder.
#include <gtest/gtest.h>

#include <link.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/cli/program_run.h"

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
    const fs::path out = folder / "started.out";
    const int status = program_run::Wait(program_run::Start(program, {"--version"}, folder, out));
    const std::string text = program_run::Read(out);
    EXPECT_EQ(0, status) << text;
    EXPECT_EQ(0u, text.rfind(version, 0)) << text;
  }
  fs::remove_all(folder);
}

}  // namespace
