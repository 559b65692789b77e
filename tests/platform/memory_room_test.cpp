/*
 * Checks how readMemoryRoom works out the memory a process may still take, from the free memory
 * and swap, its control groups and its address-space limit. FakeSystem writes small text files in
 * the form the kernel uses and hands their paths over as MemorySources, so most cases do not
 * depend on the machine. The group cases are tables run by expectGroupRooms. The last two tests
 * touch the process itself: one sets a real limit in a child, the other replaces the query behind
 * currentMemoryRoom and restores it.
 */
#include "platform/memory_room.h"
#include "platform/run_temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// A system of files: /proc's and a cgroup tree, as the case writes them.
struct FakeSystem {
  fs::path root;
  explicit FakeSystem(const char* name) : root(platform::runTempDir() / name) {
    // The group cases reuse one name, so the files of the case before have to go, or a limit left
    // over would be read as this one's.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void write(const std::string& file, const std::string& text) const {
    // Makes the folders on the way, so a case can name a file deep in the group tree without
    // preparing it.
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  }
  platform::MemorySources sources() const {
    platform::MemorySources s;
    s.meminfo = (root / "meminfo").string();
    s.selfStatus = (root / "status").string();
    s.selfCgroup = (root / "cgroup").string();
    s.cgroupRoot = (root / "sys").string();
    // No limit, so that one set on the machine running the tests does not show up in the results.
    s.addressLimit = [] { return std::optional<std::uint64_t>(); };
    return s;
  }
};

TEST(MemoryRoom, FreeMemoryAndSwapAndTheProcessSize) {
  FakeSystem sys("meminfo");
  // MemTotal, MemFree and SwapTotal are there to be passed over: the room is MemAvailable plus
  // SwapFree. In the status file VmPeak stands before VmSize in the same way.
  sys.write("meminfo", "MemTotal:       24000000 kB\nMemFree:  100 kB\nMemAvailable:    3072000 kB\n"
                       "SwapTotal: 4096 kB\nSwapFree:        1024 kB\n");
  sys.write("status", "Name:\tvelmora\nVmPeak:\t  900 kB\nVmSize:\t  512000 kB\n");
  const platform::MemoryRoom room = platform::readMemoryRoom(sys.sources());
  ASSERT_TRUE(room.freeWithSwap);
  // The files count in kB of 1024 bytes and the room is in bytes: 3073024 kB are 3146776576.
  EXPECT_EQ((3072000u + 1024u) * 1024u, *room.freeWithSwap);
  EXPECT_EQ(512000u * 1024u, room.addressInUse);
  EXPECT_FALSE(room.addressLimit);
  EXPECT_FALSE(room.groupRoom) << "no cgroup file, no limit";
}

// A process in the group cgroup, with the group files a case writes, and the room it should read.
struct GroupCase {
  const char* name;
  // The text of the process's own cgroup file, one line for each hierarchy: its number, its
  // controllers and the group's path. The line starting with 0:: is that of the unified hierarchy.
  const char* cgroup;
  std::vector<std::pair<std::string, std::string>> files;
  // Empty where no group on the way up sets a limit, which is different from a room of 0.
  std::optional<std::uint64_t> room;
};

template <std::size_t N>
void expectGroupRooms(const GroupCase (&cases)[N]) {
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, which empties the folder.
    FakeSystem sys("cgroup");
    sys.write("cgroup", c.cgroup);
    for (const auto& file : c.files) sys.write(file.first, file.second);
    EXPECT_EQ(c.room, platform::readMemoryRoom(sys.sources()).groupRoom);
  }
}

TEST(MemoryRoom, TheTightestControlGroupLimitOnTheWayUp) {
  // The room of a level is its limit less its usage, and the smallest on the way up counts: the
  // parent's 50 MiB less 10 give 40. Usage of 2 MiB under a limit of 1 gives 0, where an unsigned
  // difference would wrap to a huge number. In the older hierarchy the memory line has to be
  // picked out among other controllers, and the top group's enormous limit leaves the job's 200 -
  // 100 MiB the tighter.
  const GroupCase cases[] = {
      {"own limit", "0::/app/job\n",
       {{"sys/app/job/memory.max", "104857600\n"}, {"sys/app/job/memory.current", "4194304\n"}},
       100 * kMiB - 4 * kMiB},
      {"no limit at all", "0::/app/job\n", {{"sys/app/job/memory.max", "max\n"}, {"sys/app/memory.max", "max\n"}},
       std::nullopt},
      {"the parent's is tighter", "0::/app/job\n",
       {{"sys/app/job/memory.max", "max\n"},
        {"sys/app/memory.max", "52428800\n"},
        {"sys/app/memory.current", "10485760\n"}},
       40 * kMiB},
      {"used beyond the limit", "0::/job\n", {{"sys/job/memory.max", "1048576\n"}, {"sys/job/memory.current", "2097152\n"}},
       0},
      {"the older hierarchy", "5:cpu:/x\n4:memory:/job\n0::/\n",
       {{"sys/memory/job/memory.limit_in_bytes", "209715200\n"},
        {"sys/memory/job/memory.usage_in_bytes", "104857600\n"},
        {"sys/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
       100 * kMiB},
  };
  expectGroupRooms(cases);
}

// Clean page cache in a group (photos read, earlier saves written) is taken back by the kernel
// before it refuses memory, whether its pages are on the active or the inactive list (a file read
// twice is active): it is room, on every level.
TEST(MemoryRoom, CleanFilePagesOfAGroupAreRoom) {
  // Gives n MiB in bytes with the line's end, so that the pieces of memory.stat below can be
  // strung together, each name starting a new line.
  const auto bytes = [](std::uint64_t n) { return std::to_string(n * kMiB) + "\n"; };
  // Room is the limit less the usage plus the clean file pages, those on both lists less the dirty
  // ones and those under writeback. In the dirty case 20 + 40 - 15 - 5 leaves 40 clean, so 100 -
  // 90 + 40 = 50 MiB. The clean pages count up to the usage at most: 12 MiB of cache against a
  // usage of 10 gives the whole limit of 100, not 102.
  const GroupCase cases[] = {
      {"no page cache", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(90)},
        {"sys/job/memory.stat", "anon " + bytes(90) + "inactive_file 0\nactive_file 0\n"}},
       10 * kMiB},
      {"inactive file pages", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(90)},
        {"sys/job/memory.stat", "anon " + bytes(30) + "inactive_file " + bytes(60)}},
       70 * kMiB},
      {"active file pages, files read twice", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(90)},
        {"sys/job/memory.stat", "anon " + bytes(30) + "active_file " + bytes(60) + "inactive_file 0\n"}},
       70 * kMiB},
      {"active and inactive file pages", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(90)},
        {"sys/job/memory.stat", "anon " + bytes(20) + "active_file " + bytes(10) + "inactive_file " + bytes(60)}},
       80 * kMiB},
      {"dirty pages and pages under writeback are not taken back for free", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(90)},
        {"sys/job/memory.stat", "active_file " + bytes(20) + "inactive_file " + bytes(40) + "file_dirty " + bytes(15) +
                                    "file_writeback " + bytes(5)}},
       50 * kMiB},
      {"more cache than usage, as readings taken apart can be", "0::/job\n",
       {{"sys/job/memory.max", bytes(100)}, {"sys/job/memory.current", bytes(10)},
        {"sys/job/memory.stat", "active_file " + bytes(6) + "inactive_file " + bytes(6)}},
       100 * kMiB},
      {"the parent is tighter once the child's cache is counted", "0::/app/job\n",
       {{"sys/app/job/memory.max", bytes(100)}, {"sys/app/job/memory.current", bytes(90)},
        {"sys/app/job/memory.stat", "active_file " + bytes(30) + "inactive_file " + bytes(50)},
        {"sys/app/memory.max", bytes(200)}, {"sys/app/memory.current", bytes(190)},
        {"sys/app/memory.stat", "active_file " + bytes(20) + "inactive_file " + bytes(30)}},
       60 * kMiB},
      {"the older hierarchy counts the whole subtree's pages", "4:memory:/job\n0::/\n",
       {{"sys/memory/job/memory.limit_in_bytes", bytes(200)}, {"sys/memory/job/memory.usage_in_bytes", bytes(180)},
        {"sys/memory/job/memory.stat",
         "active_file " + bytes(3) + "inactive_file " + bytes(1) + "dirty " + bytes(2) + "total_active_file " +
             bytes(40) + "total_inactive_file " + bytes(60) + "total_dirty " + bytes(10) + "total_writeback 0\n"}},
       110 * kMiB},
      {"the older hierarchy, active pages only", "4:memory:/job\n0::/\n",
       {{"sys/memory/job/memory.limit_in_bytes", bytes(200)}, {"sys/memory/job/memory.usage_in_bytes", bytes(180)},
        {"sys/memory/job/memory.stat", "total_active_file " + bytes(100) + "total_inactive_file 0\n"}},
       120 * kMiB},
      {"the older hierarchy, a parent tighter than the child", "4:memory:/app/job\n",
       {{"sys/memory/app/job/memory.limit_in_bytes", bytes(300)},
        {"sys/memory/app/job/memory.usage_in_bytes", bytes(100)},
        {"sys/memory/app/job/memory.stat", "total_inactive_file " + bytes(50)},
        {"sys/memory/app/memory.limit_in_bytes", bytes(150)}, {"sys/memory/app/memory.usage_in_bytes", bytes(140)},
        {"sys/memory/app/memory.stat", "total_active_file " + bytes(10) + "total_inactive_file " + bytes(30)}},
       50 * kMiB},
  };
  // The cache is added on each level before the levels are compared: the child has 100 - 90 + 80 =
  // 90 MiB, its parent 200 - 190 + 50 = 60, and 60 counts. In the older hierarchy the names with
  // total_ cover the groups below as well and are the ones to use: 40 + 60 - 10 is 90 clean, so
  // 200 - 180 + 90 = 110, where the plain names would give 22.
  expectGroupRooms(cases);
}

TEST(MemoryRoom, TheAddressSpaceLimitOfTheProcess) {
  EXPECT_EQ(std::optional<std::uint64_t>(5 * kMiB), [] {
    platform::MemorySources s;
    // The limit comes from a function, so it can be given here without changing that of the
    // process.
    s.addressLimit = [] { return std::optional<std::uint64_t>(5 * kMiB); };
    return platform::readMemoryRoom(s).addressLimit;
  }());
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory cannot live under an address-space limit";
#endif
  // The real limit, set in a child so that this process keeps its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Soft and hard limit alike. The value lies above 2^31, so it also shows that it is not
    // squeezed into a signed 32-bit number.
    struct rlimit limit {3000000000ull, 3000000000ull};
    // Status 2 means that the limit could not be set, kept apart from 1 for a wrong reading so
    // that the parent can skip instead of fail. _exit leaves without running the exit handlers or
    // flushing the buffers copied from the parent.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const platform::MemoryRoom room = platform::readMemoryRoom();
    _exit(room.addressLimit == std::optional<std::uint64_t>(3000000000ull) && room.addressInUse > 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  // A child ended by a signal has no exit status, so this is settled before the status is looked
  // at.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this machine refuses an address-space limit";
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(MemoryRoom, AQuerySetForTestsStandsInUntilRemoved) {
  platform::MemoryRoom fake;
  fake.freeWithSwap = 7;
  const auto previous = platform::setMemoryRoomQuery([fake] { return fake; });
  EXPECT_EQ(std::optional<std::uint64_t>(7), platform::currentMemoryRoom().freeWithSwap);
  platform::setMemoryRoomQuery(previous);
  EXPECT_NE(std::optional<std::uint64_t>(7), platform::currentMemoryRoom().freeWithSwap);
}

}  // namespace
