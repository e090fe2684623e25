#include "crash/crash_dump_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace {

namespace fs = std::filesystem;

// A folder of planted files, removed with the fixture.
class CrashDumpFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = cairn::testing::MakeUniqueTemporaryDirectory("crash-dump-folder-test-");
  }
  void TearDown() override {
    cairn::SetLocalAppDataFolderForTesting("");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::wstring Folder() const { return folder_.wstring(); }
  std::wstring Path(const std::wstring& name) const { return (folder_ / name).wstring(); }

  // Plants the file `name` with the last write time `minute` minutes after a fixed moment.
  void Plant(const std::wstring& name, int minute = 0) {
    HANDLE file = ::CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const ULONGLONG time = 133000000000000000ULL + static_cast<ULONGLONG>(minute) * 600000000ULL;
    FILETIME written = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    ASSERT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
  }

  // The names in the folder, sorted.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool Exists(const std::wstring& name) const { return fs::exists(folder_ / name); }

  fs::path folder_;
};

std::wstring DumpName(int i) {
  wchar_t name[64];
  std::swprintf(name, 64, L"orvanehub-1.0.0+1-20260101T0000%02dZ-%d.dmp", i, 100 + i);
  return name;
}

TEST_F(CrashDumpFolderTest, PruneRemovesTheOldestDumpsWithTheirMarkersOnly) {
  // Twelve dumps, one minute apart, oldest first, each with its marker; two go.
  for (int i = 0; i < kMaxCrashDumps + 2; ++i) {
    Plant(DumpName(i), i);
    Plant(DumpName(i) + L".reported", i);
  }
  // Names that are not dumps, older than every dump: never touched.
  const std::vector<std::wstring> strangers = {L"orvanehub-old.dmp.tmp", L"other-crash.dmp",
                                               L"orvanehub-notes.txt", L"orvanehub-.dmpx"};
  for (const std::wstring& name : strangers) Plant(name, -10);
  ASSERT_TRUE(fs::create_directory(folder_ / L"orvanehub-folder.dmp"));

  PruneCrashDumps(Folder(), DumpName(kMaxCrashDumps + 1));

  for (int i = 0; i < kMaxCrashDumps + 2; ++i) {
    SCOPED_TRACE(i);
    const bool kept = i >= 2;
    EXPECT_EQ(Exists(DumpName(i)), kept);
    EXPECT_EQ(Exists(DumpName(i) + L".reported"), kept);
  }
  for (const std::wstring& name : strangers) EXPECT_TRUE(Exists(name));
  EXPECT_TRUE(Exists(L"orvanehub-folder.dmp"));
}

TEST_F(CrashDumpFolderTest, PruneOrdersDumpsOfTheSameTimeByNameAndSparesTheOneJustWritten) {
  struct Case {
    const char* name;
    int keep;  // index of the dump just written
    std::vector<int> removed;
  };
  const Case cases[] = {
      {"newest kept", kMaxCrashDumps + 1, {0, 1}},
      {"the first by name is the one just written", 0, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
    for (int i = 0; i < kMaxCrashDumps + 2; ++i) Plant(DumpName(i), 5);
    PruneCrashDumps(Folder(), DumpName(c.keep));
    for (int i = 0; i < kMaxCrashDumps + 2; ++i) {
      const bool removed = std::count(c.removed.begin(), c.removed.end(), i) != 0;
      EXPECT_EQ(Exists(DumpName(i)), !removed) << i;
    }
  }
}

TEST_F(CrashDumpFolderTest, PruneKeepsTheMarkerOfADumpThatCannotBeRemoved) {
  for (int i = 0; i < kMaxCrashDumps + 1; ++i) {
    Plant(DumpName(i), i);
    Plant(DumpName(i) + L".reported", i);
  }
  // Open without delete sharing: removing it fails while the handle is open.
  HANDLE held = ::CreateFileW(Path(DumpName(0)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  PruneCrashDumps(Folder(), DumpName(kMaxCrashDumps));
  ::CloseHandle(held);

  EXPECT_TRUE(Exists(DumpName(0)));
  EXPECT_TRUE(Exists(DumpName(0) + L".reported"))
      << "a marker without its dump makes the next start name an old crash as new";
  // The next oldest went in its place.
  EXPECT_FALSE(Exists(DumpName(1)));
  EXPECT_FALSE(Exists(DumpName(1) + L".reported"));
  EXPECT_TRUE(Exists(DumpName(2)));
}

TEST_F(CrashDumpFolderTest, TakeNamesTheNewestUnreportedDumpOnceAndMarksEveryOne) {
  Plant(DumpName(0), 0);
  Plant(DumpName(1), 1);
  Plant(DumpName(1) + L".reported", 1);
  Plant(DumpName(2), 2);
  Plant(DumpName(3), 3);
  Plant(L"orvanehub-old.dmp.tmp", 9);

  int earlier = -1;
  EXPECT_EQ(TakeUnreportedCrashDump(Folder(), &earlier), Path(DumpName(3)));
  EXPECT_EQ(earlier, 2);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Exists(DumpName(i) + L".reported")) << i;
  EXPECT_FALSE(Exists(L"orvanehub-old.dmp.tmp.reported"));

  EXPECT_EQ(TakeUnreportedCrashDump(Folder(), &earlier), L"");
  EXPECT_EQ(earlier, 0);
}

TEST_F(CrashDumpFolderTest, TakeNamesNothingWhenEveryMarkerIsAlreadyClaimed) {
  // A marker made by another start between listing and claiming looks exactly like this: the
  // claim fails because the marker exists, and the dump is not named a second time.
  Plant(DumpName(0), 0);
  Plant(DumpName(0) + L".reported", 0);
  int earlier = -1;
  EXPECT_EQ(TakeUnreportedCrashDump(Folder(), &earlier), L"");
  EXPECT_EQ(earlier, 0);
  EXPECT_EQ(TakeUnreportedCrashDump(Folder() + L"\\missing", &earlier), L"");
}

TEST_F(CrashDumpFolderTest, FolderLiesUnderTheLocalApplicationDataFolderAtAnyLength) {
  // Longer than MAX_PATH once the crash folder is added.
  const std::wstring level1 = Path(std::wstring(120, L'a'));
  const std::wstring local_text = level1 + L"\\" + std::wstring(120, L'b');
  // Made through the extended-length form, as the crash folder itself must be.
  ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + level1).c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + local_text).c_str(), nullptr));
  std::string utf8;
  for (wchar_t c : local_text) utf8 += static_cast<char>(c);  // ASCII temporary path
  cairn::SetLocalAppDataFolderForTesting(utf8);

  std::wstring expected = local_text + L"\\Orvane\\crashes";
  std::replace(expected.begin(), expected.end(), L'/', L'\\');
  EXPECT_EQ(CrashDumpFolder(), expected);
  EXPECT_EQ(::GetFileAttributesW((L"\\\\?\\" + expected).c_str()), INVALID_FILE_ATTRIBUTES)
      << "made without being asked to";
  EXPECT_EQ(CrashDumpFolder(/*create=*/true), expected);
  const DWORD attributes = ::GetFileAttributesW((L"\\\\?\\" + expected).c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // A dump there is found and pruned like any other.
  const std::wstring dump = expected + L"\\" + DumpName(0);
  HANDLE file = ::CreateFileW((L"\\\\?\\" + dump).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::CloseHandle(file);
  int earlier = -1;
  EXPECT_EQ(TakeUnreportedCrashDump(expected, &earlier), dump);
}

TEST(CrashDumpFileNameTest, CarriesVersionTimeAndProcess) {
  const std::wstring name = CrashDumpFileName("1.2.3+4", 4242);
  ASSERT_EQ(name.size(), std::wstring(L"orvanehub-1.2.3+4-20260101T000000Z-4242.dmp").size());
  EXPECT_EQ(name.substr(0, 18), L"orvanehub-1.2.3+4-");
  EXPECT_EQ(name.substr(26, 1), L"T");
  EXPECT_EQ(name.substr(33), L"Z-4242.dmp");
}

}  // namespace
