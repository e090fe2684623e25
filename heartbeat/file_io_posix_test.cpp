// The POSIX file layer where the portable tests cannot look: the folder synced after a
// rename, a file that shrinks while it is read, and a close that fails after an in-place
// rewrite.

#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/file_fault_injection.h"
#include "heartbeat/file_io.h"
#include "heartbeat/testing/file_faults.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

// True when the process has a descriptor open on `path` (a folder or a file).
bool HasDescriptorOn(const std::string& path) {
  const std::string wanted = std::filesystem::canonical(path).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(entry.path().c_str(), target, sizeof(target));
    if (length > 0 && std::string(target, static_cast<size_t>(length)) == wanted) return true;
  }
  return false;
}

// What the watching decider below saw; set on the writing thread, which is the test's.
struct Watch {
  std::string folder;    // the folder whose syncs are looked for
  std::string file;      // the file that shrinks at its first read
  size_t shrink_to = 0;
  std::vector<FileCall> met;
  std::vector<bool> folder_open_at;  // per call: a descriptor was open on `folder`
  int reads = 0;
};
Watch* g_watch = nullptr;

// Fails nothing: records each call and whether the folder is open at it. At the first read it
// cuts the file short; from the third read on it fails the read, so a reader that never stops
// ends with an error instead of spinning.
bool WatchingDecider(FileCall call) {
  g_watch->met.push_back(call);
  g_watch->folder_open_at.push_back(call == FileCall::kFlush && HasDescriptorOn(g_watch->folder));
  if (call != FileCall::kRead) return false;
  ++g_watch->reads;
  if (g_watch->reads == 1 && !g_watch->file.empty()) {
    EXPECT_EQ(::truncate(g_watch->file.c_str(), static_cast<off_t>(g_watch->shrink_to)), 0);
  }
  if (g_watch->reads < 3) return false;
  errno = EIO;
  return true;
}

class FileIoPosixTest : public ::testing::Test {
 protected:
  FileIoPosixTest() { std::filesystem::create_directories(Folder()); }
  ~FileIoPosixTest() override {
    SetFileFaultDecider(nullptr);
    g_watch = nullptr;
  }

  std::string Folder() const { return folder_.HeartbeatFolder(); }
  std::string Path() const { return Folder() + "/heartbeats-x"; }
  std::u16string NativePath() const { return Utf8ToNative(Path()); }

  void StartWatching() {
    watch_.folder = Folder();
    g_watch = &watch_;
    SetFileFaultDecider(&WatchingDecider);
  }

  testing::TemporaryDataFolder folder_;
  Watch watch_;
};

// The rename is made durable: once it is done, the folder that holds the new name is flushed
// to the disk (a power cut after kOk must not bring back the old content).
TEST_F(FileIoPosixTest, TheFolderIsFlushedAfterTheRename) {
  testing::WriteFileBytes(Path(), "old");
  StartWatching();
  ASSERT_EQ(ReplaceFileContent(NativePath(), "new"), WriteStatus::kOk);
  SetFileFaultDecider(nullptr);
  const auto rename = std::find(watch_.met.begin(), watch_.met.end(), FileCall::kRename);
  ASSERT_NE(rename, watch_.met.end());
  bool folder_flushed = false;
  for (size_t i = static_cast<size_t>(rename - watch_.met.begin()) + 1; i < watch_.met.size(); ++i) {
    folder_flushed = folder_flushed || watch_.folder_open_at[i];
  }
  EXPECT_TRUE(folder_flushed);
  EXPECT_EQ(testing::ReadFileBytes(Path()), "new");
}

// A file cut short after its size was taken (another program rewriting it) reads as what it
// still holds, at once: the end of the file ends the read.
TEST_F(FileIoPosixTest, AFileThatShrankWhileReadYieldsWhatItStillHolds) {
  const std::string content(100, 'r');
  testing::WriteFileBytes(Path(), content);
  watch_.file = Path();
  watch_.shrink_to = 40;
  StartWatching();
  std::string read = "unchanged";
  EXPECT_EQ(ReadWholeFile(NativePath(), 512000, &read), ReadStatus::kOk);
  SetFileFaultDecider(nullptr);
  EXPECT_EQ(read, content.substr(0, 40));
}

// The in-place rewrite (after refused renames) fails when closing the file reports an error
// (data that never reached a network file system's server): success is never claimed for a
// record that may not be stored.
TEST_F(FileIoPosixTest, AFailedCloseFailsTheInPlaceRewrite) {
  testing::WriteFileBytes(Path(), "old");
  PlantRenameFailureForTesting(PlantedRenameFailure::kRefused);
  ArmFileFaultForTesting(0, 0);
  ASSERT_EQ(ReplaceFileContent(NativePath(), "new"), WriteStatus::kOkInPlace);
  const std::vector<FileCall> met = DisarmFileFaultForTesting().met;
  const auto last_rename = std::find(met.rbegin(), met.rend(), FileCall::kRename);
  const auto last_close = std::find(met.rbegin(), met.rend(), FileCall::kClose);
  ASSERT_NE(last_close, met.rend());
  ASSERT_LT(last_close, last_rename) << "no file is closed after the last rename";
  testing::WriteFileBytes(Path(), "old");

  ArmFileFaultForTesting(static_cast<uint64_t>(met.rend() - last_close), 0);
  const WriteStatus status = ReplaceFileContent(NativePath(), "new");
  const InjectedFaultReport fault = DisarmFileFaultForTesting();
  PlantRenameFailureForTesting(PlantedRenameFailure::kNone);
  ASSERT_TRUE(fault.injected);
  EXPECT_EQ(fault.call, FileCall::kClose);
  EXPECT_EQ(status, WriteStatus::kWriteFailed);
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
