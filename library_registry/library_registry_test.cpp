#include "library_registry/library_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "library_registry/registry_lock.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace {

using testing::LogCapture;

constexpr char kCoreUserAgent[] =
    "cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 cairn-cpp-buildsrc/github_action_built "
    "cairn-cpp-os/windows cairn-cpp-stl/MD";

// Every test starts from a registry that does not exist yet, as at process start.
class LibraryRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLibraryRegistryForTesting(); }
  void TearDown() override { ResetLibraryRegistryForTesting(); }
};

TEST_F(LibraryRegistryTest, ComposesTheProductUserAgent) {
  LogCapture capture;
  RegisterLibrary("flutter-cairn-core", "3.15.2");
  EXPECT_EQ(UserAgent(), "flutter-cairn-core/3.15.2");
  RegisterCoreLibraries();
  EXPECT_EQ(UserAgent(), std::string(kCoreUserAgent) + " flutter-cairn-core/3.15.2");
  EXPECT_TRUE(capture.lines().empty());
}

// An empty registry reads as empty text without counting as having the core libraries.
TEST_F(LibraryRegistryTest, EmptyRegistryStillTakesTheCoreLibraries) {
  EXPECT_EQ(UserAgent(), "");
  RegisterCoreLibraries();
  EXPECT_EQ(UserAgent(), kCoreUserAgent);
}

// The core libraries are registered once: a later call does not put back a version that was
// changed in between.
TEST_F(LibraryRegistryTest, CoreLibrariesAreRegisteredOnce) {
  LogCapture capture;
  RegisterCoreLibraries();
  RegisterLibrary("cairn-cpp", "13.0.0");
  capture.Clear();
  RegisterCoreLibraries();
  EXPECT_TRUE(capture.lines().empty());
  EXPECT_EQ(UserAgent().rfind("cairn-cpp/13.0.0 cairn-cpp-arch/x86_64", 0), 0u) << UserAgent();
}

TEST_F(LibraryRegistryTest, VersionChanges) {
  const struct {
    const char* name;
    const char* first;
    const char* second;
    std::vector<std::string> lines;
    const char* user_agent;
  } cases[] = {
      {"same version twice", "1.0", "1.0", {}, "lib/1.0"},
      {"new version",
       "1.0",
       "2.0",
       {"WARNING: Library lib is already registered with version 1.0. This will be overridden "
        "with version 2.0."},
       "lib/2.0"},
      {"empty version replaced silently", "", "2.0", {}, "lib/2.0"},
      {"version emptied",
       "1.0",
       "",
       {"WARNING: Library lib is already registered with version "
        "1.0. This will be overridden with version ."},
       "lib/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLibraryRegistryForTesting();
    RegisterLibrary("lib", c.first);
    LogCapture capture;
    RegisterLibrary("lib", c.second);
    EXPECT_EQ(capture.lines(), c.lines);
    EXPECT_EQ(UserAgent(), c.user_agent);
  }
}

// Names sort by unsigned bytes, a prefix first, whatever the registration order.
TEST_F(LibraryRegistryTest, OrdersNamesBytewise) {
  for (const char* name :
       {"\xC3\xA9t\xC3\xA9", "zeta", "b", "ab", "a", "A", "cairn-cpp-arch", "cairn-cpp"}) {
    RegisterLibrary(name, "1");
  }
  EXPECT_EQ(UserAgent(),
            "A/1 a/1 ab/1 b/1 cairn-cpp/1 cairn-cpp-arch/1 zeta/1 \xC3\xA9t\xC3\xA9/1");
}

// A registry operation may run while the caller already holds the registry lock.
TEST_F(LibraryRegistryTest, RegistryLockIsRecursive) {
  ScopedMutexLock lock(RegistryLock());
  RegisterCoreLibraries();
  EXPECT_EQ(UserAgent(), kCoreUserAgent);
}

// Readers on other threads only ever see a user agent the registry actually had: each one of
// the texts composed after a registration, never a partly updated one.
TEST_F(LibraryRegistryTest, ReadersSeeWholeUserAgents) {
  constexpr int kLibraries = 200;
  std::vector<std::string> names;
  std::set<std::string> snapshots = {""};
  std::string full_agent;
  for (int i = 0; i < kLibraries; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "lib-%03d", i);
    names.push_back(name);
    full_agent += (i == 0 ? "" : " ") + names.back() + "/" + std::to_string(i);
    snapshots.insert(full_agent);
  }

  std::atomic<bool> writer_done{false};
  std::atomic<int> readers_started{0};
  std::vector<std::thread> readers;
  std::vector<std::string> failures(3);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, r] {
      readers_started.fetch_add(1);
      size_t last_length = 0;
      for (bool done = false; !done;) {
        done = writer_done.load();
        const std::string agent = UserAgent();
        const bool known = agent.size() >= last_length && snapshots.count(agent) == 1;
        if (!known && failures[r].empty()) failures[r] = "unexpected user agent: " + agent;
        last_length = agent.size();
      }
    });
  }
  while (readers_started.load() < 3) std::this_thread::yield();
  for (int i = 0; i < kLibraries; ++i) {
    RegisterLibrary(names[i].c_str(), std::to_string(i).c_str());
  }
  writer_done.store(true);
  for (std::thread& reader : readers) reader.join();

  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(UserAgent(), full_agent);
}

}  // namespace
}  // namespace cairn
