// StopBackgroundWork as the host calls it when the session ends: it returns only once each
// app's running heartbeat job has finished, and with the log lines standard output still
// buffered written out, as Windows may end the process right after it. (Under Wine the C
// runtime writes a buffered stream out at each line feed, so there only the native
// FlushLog test shows a flush that is missing.) The heartbeat job is
// held inside the file layer, and let go only once the jobs are being stopped, so a shutdown
// that did not wait for it would return with the file unwritten.

#include "host_shutdown.h"

#include <io.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/testing/app_test_support.h"
#include "gtest/gtest.h"
#include "heartbeat/file_fault_injection.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "logging/log.h"
#include "platform/semaphore.h"

namespace {

cairn::Semaphore* held = nullptr;
cairn::Semaphore* gate = nullptr;
std::atomic<bool> hold_next_call{false};
std::thread::id test_thread;

// Holds the first file call the store makes on another thread than the test's (the heartbeat
// job's) until the gate opens; fails no call.
bool HoldFirstCall(cairn::heartbeat::FileCall) {
  if (std::this_thread::get_id() != test_thread && hold_next_call.exchange(false)) {
    held->Post();
    gate->Wait();
  }
  return false;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(HostShutdownTest, WaitsForRunningHeartbeatJobsAndWritesOutTheLog) {
  cairn::testing::AppTestEnvironment environment;
  cairn::Semaphore held_semaphore, gate_semaphore, stopping;
  held = &held_semaphore;
  gate = &gate_semaphore;

  // Standard output reopened on a file, fully buffered: only a flush puts the line there.
  const std::string output_path = environment.data_folder() + "/output.txt";
  std::fflush(stdout);
  const int saved_output = _dup(_fileno(stdout));
  ASSERT_NE(std::freopen(output_path.c_str(), "wb", stdout), nullptr);
  static char buffer[1 << 16];
  ASSERT_EQ(std::setvbuf(stdout, buffer, _IOFBF, sizeof(buffer)), 0);

  test_thread = std::this_thread::get_id();
  hold_next_call = true;
  cairn::heartbeat::SetFileFaultDecider(&HoldFirstCall);
  cairn::AppOptions options;
  options.set_api_key("key");
  options.set_app_id("app");
  options.set_project_id("project");
  cairn::App* app = cairn::App::Create(options, "a");
  ASSERT_NE(app, nullptr);
  held_semaphore.Wait();  // the heartbeat job is inside the file layer
  app->heartbeat_controller()->SetStopJobsHookForTesting([&stopping] { stopping.Post(); });
  std::thread opener([&stopping, &gate_semaphore] {
    stopping.Wait();
    gate_semaphore.Post();
  });
  cairn::LogWarning("logged before the session ends");

  StopBackgroundWork();
  const std::string written = ReadFile(output_path);
  const cairn::heartbeat::StoredHeartbeats stored =
      cairn::heartbeat::testing::ReadRecordFromFile(environment.HeartbeatFile("a"));

  stopping.Post();  // lets the opener end should the jobs not have been stopped
  opener.join();
  cairn::heartbeat::SetFileFaultDecider(nullptr);
  std::fflush(stdout);
  _dup2(saved_output, _fileno(stdout));
  _close(saved_output);

  EXPECT_NE(written.find("WARNING: logged before the session ends\n"), std::string::npos)
      << "standard output holds: " << written;
  EXPECT_FALSE(stored.last_date.empty()) << "the heartbeat job had not finished";
}

}  // namespace
