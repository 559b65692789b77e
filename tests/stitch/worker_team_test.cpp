// The team that shares detection and matching loops: every chunk once, the member limit,
// errors back on the owner, a team that stays usable after one, and one that the system gives
// fewer threads than asked.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stitch/WorkerTeam.h"

namespace {

TEST(WorkerTeam, EveryIndexOnceWhateverTheSplit) {
  struct Case {
    int threads, begin, end, chunk;
  };
  const Case cases[] = {{1, 0, 100, 7}, {4, 0, 100, 7},   {8, 5, 6, 16},
                        {8, 3, 3, 4},   {3, -10, 997, 1}, {8, 0, 5000, 64}};
  for (const Case& c : cases) {
    WorkerTeam team(c.threads);
    EXPECT_EQ(team.size(), c.threads);
    std::vector<std::atomic<int>> hits(c.end > c.begin ? c.end - c.begin : 0);
    team.forChunks(c.begin, c.end, c.chunk, [&](int lo, int hi) {
      EXPECT_LE(hi - lo, c.chunk);
      for (int i = lo; i < hi; ++i) hits[i - c.begin].fetch_add(1);
    });
    for (std::size_t i = 0; i < hits.size(); ++i)
      ASSERT_EQ(hits[i].load(), 1) << c.threads << " threads, index " << c.begin + i;
  }
}

TEST(WorkerTeam, NoMoreMembersThanAskedAndTheOwnerAlwaysAmongThem) {
  WorkerTeam team(6);
  for (int members : {1, 2, 6, 0, 50}) {
    for (int round = 0; round < 20; ++round) {
      std::mutex m;
      std::set<std::thread::id> ids;
      team.run(
          [&] {
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
          },
          members);
      const int limit = members <= 0 || members > 6 ? 6 : members;
      EXPECT_LE(static_cast<int>(ids.size()), limit) << members;
      EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u) << members;
    }
  }
}

TEST(WorkerTeam, AHelpersErrorReachesTheOwnerAndTheTeamGoesOn) {
  WorkerTeam team(4);
  const std::thread::id owner = std::this_thread::get_id();
  // Whoever takes chunk 3 fails; with one member that is the owner itself.
  for (int members : {1, 4}) {
    EXPECT_THROW(team.forChunks(
                     0, 64, 1,
                     [&](int lo, int) {
                       if (lo == 3) throw std::runtime_error("chunk 3");
                     },
                     members),
                 std::runtime_error)
        << members;
  }
  // A failure on a helper only: the owner finishes its share and hears of it.
  std::atomic<bool> helperFailed{false};
  try {
    team.run([&] {
      if (std::this_thread::get_id() != owner && !helperFailed.exchange(true))
        throw std::logic_error("helper");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  } catch (const std::logic_error&) {
  }
  std::atomic<int> sum{0};
  team.forChunks(0, 1000, 10, [&](int lo, int hi) { sum += hi - lo; });
  EXPECT_EQ(sum.load(), 1000);
}

// In a child whose address space has room for a few thread stacks only: the team starts with
// the helpers it can have, instead of throwing out of its constructor, and does all the work.
TEST(WorkerTeam, FewerThreadsThanAskedWhereTheSystemHasNoRoom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory takes the address space";
#endif
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(60);  // a team that dies half made may hang instead
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // About three default stacks beyond what the process has mapped.
    const rlim_t room = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(24) << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    try {
      WorkerTeam team(64);
      if (team.size() < 1 || team.size() >= 64) _exit(11);
      std::atomic<int> sum{0};
      team.forChunks(0, 1000, 10, [&](int lo, int hi) { sum += hi - lo; });
      _exit(sum == 1000 ? 0 : 12);
    } catch (...) {
      _exit(13);
    }
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "10: no limit set, 11: the team's size, 12: work left, 13: it threw";
}

}  // namespace
