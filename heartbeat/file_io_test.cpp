#include "heartbeat/file_io.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "heartbeat/testing/file_faults.h"
#include "heartbeat/testing/heartbeat_test_support.h"
#include "platform/text_conversion.h"

namespace cairn {
namespace heartbeat {
namespace {

using ::testing::ElementsAre;

// The number (1-based, as ArmFileFaultForTesting counts) of the `occurrence`-th call of kind
// `kind` in `met`; 0 when there is none.
uint64_t CallNumber(const std::vector<FileCall>& met, FileCall kind, int occurrence = 1) {
  for (size_t i = 0; i < met.size(); ++i) {
    if (met[i] == kind && --occurrence == 0) return i + 1;
  }
  return 0;
}

// A file in a fresh folder, and the calls one undisturbed operation on it makes.
class FileIoTest : public ::testing::Test {
 protected:
  FileIoTest() { std::filesystem::create_directories(Folder()); }

  std::string Folder() const { return folder_.HeartbeatFolder(); }
  std::string Path() const { return Folder() + "/heartbeats-x"; }
  std::u16string NativePath() const { return Utf8ToNative(Path()); }

  std::vector<FileCall> CallsOf(const std::function<void()>& operation) {
    ArmFileFaultForTesting(0, 0);
    operation();
    return DisarmFileFaultForTesting().met;
  }

  testing::TemporaryDataFolder folder_;
};

// A temporary file's close before its rename that reports an error (on a network file system:
// data that never reached the server) fails the write: the old content stays and the temporary
// file goes. (The Windows store keeps the temporary file open until after the rename.)
TEST_F(FileIoTest, FailedCloseOfTheTemporaryFileFailsTheReplace) {
  testing::WriteFileBytes(Path(), "old");
  const std::vector<FileCall> met = CallsOf([&] { ReplaceFileContent(NativePath(), "new"); });
  const uint64_t close = CallNumber(met, FileCall::kClose);
  const uint64_t rename = CallNumber(met, FileCall::kRename);
  ASSERT_NE(rename, 0u);
  if (close == 0 || close > rename) GTEST_SKIP() << "no file is closed before the rename";
  testing::WriteFileBytes(Path(), "old");

  ArmFileFaultForTesting(close, 0);
  const WriteStatus status = ReplaceFileContent(NativePath(), "new");
  const InjectedFaultReport fault = DisarmFileFaultForTesting();
  ASSERT_TRUE(fault.injected);
  EXPECT_EQ(status, WriteStatus::kWriteFailed);
  EXPECT_EQ(testing::ReadFileBytes(Path()), "old");
  EXPECT_THAT(testing::ListFolder(Folder()), ElementsAre("heartbeats-x"));
}

// A read that fails midway is an error, never the end of a shorter file: a record read short
// would be taken as the stored one, and the next write would drop what it lost.
TEST_F(FileIoTest, FailedReadIsAnErrorNotTheEndOfTheFile) {
  testing::WriteFileBytes(Path(), std::string(70000, 'r'));
  std::string content;
  const std::vector<FileCall> met =
      CallsOf([&] { ReadWholeFile(NativePath(), 512000, &content); });
  ASSERT_EQ(content.size(), 70000u);
  const int reads = static_cast<int>(std::count(met.begin(), met.end(), FileCall::kRead));
  ASSERT_GT(reads, 0);
  for (int read = 1; read <= reads; ++read) {
    SCOPED_TRACE("read call " + std::to_string(read) + " of " + std::to_string(reads));
    std::string unchanged = "unchanged";
    ArmFileFaultForTesting(CallNumber(met, FileCall::kRead, read), 0);
    EXPECT_EQ(ReadWholeFile(NativePath(), 512000, &unchanged), ReadStatus::kReadFailed);
    EXPECT_TRUE(DisarmFileFaultForTesting().injected);
    EXPECT_EQ(unchanged, "unchanged");
  }
}

// Temporary file names hash the heartbeat file's name over whole UTF-16 units: names that
// differ only in a unit's high byte (non-Latin letters) get different temporary files, and so
// neither copy of the program removes or replaces the other's. The hash is pinned, as every
// copy of the program must compute the same one.
TEST(TemporaryFileNameTest, HashCoversEveryByteOfTheName) {
  const std::u16string names[] = {u"/d/heartbeats-\u0410", u"/d/heartbeats-\u0510",
                                  u"/d/heartbeats-\u0010", u"/d/heartbeats-A",
                                  u"/d/heartbeats-\u0141"};
  std::vector<std::u16string> temporary;
  for (const std::u16string& name : names) temporary.push_back(TemporaryFileName(name, 7, 1));
  for (size_t i = 0; i < temporary.size(); ++i) {
    for (size_t j = i + 1; j < temporary.size(); ++j) {
      EXPECT_NE(temporary[i], temporary[j]) << "names " << i << " and " << j;
    }
  }
  // FNV-1a over the bytes 'a' 0x00 0x10 0x04 of u"a\u0410".
  EXPECT_EQ(NativeToUtf8(TemporaryFileName(u"/d/a\u0410", 12, 3)),
            ".hbtmp-acb6a7820e7e1548-12-3");
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
