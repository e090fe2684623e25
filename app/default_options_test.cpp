/*
 * Checks how missing app options are completed from configuration files, using real files in a
 * temporary working directory, the real parser and the captured log. The fixture moves the process
 * into an empty directory, so the relative default names resolve to files the test itself wrote. A
 * typical test writes the files, starts a LogCapture, makes one call and compares the fields and
 * the exact log lines. The working directory belongs to the whole process, so these tests must not
 * run on parallel threads of one process.
 */
#include "app/default_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/testing/testdata_for_testing.h"
#include "app/testing/unopenable_file_for_testing.h"
#include "logging/testing/log_capture.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::Testdata;

constexpr char kDesktop[] = "cairn-services-desktop.json";
constexpr char kMobile[] = "cairn-services.json";
constexpr char kNoFileUsable[] =
    "ERROR: Unable to load Cairn app options ([cairn-services-desktop.json, cairn-services.json] "
    "are missing or malformed)";
constexpr char kNoDefaults[] =
    "ERROR: Failed to load default options when attempting to populate missing fields";
constexpr char kRequiredMissing[] =
    "ERROR: App ID, API key, and Project ID must be specified in App options.";

// The Info line naming the file, in the working directory, that completed the options.
std::string CompletedFrom(const char* name) {
  // Built from current_path() rather than dir_: the system may report the working directory in
  // another spelling, for instance when the temporary path runs through a symbolic link, and the
  // code under test logs what the system reports.
  return "INFO: App options completed from " + (fs::current_path() / name).u8string();
}

// Runs each test in a fresh, empty working directory and restores the previous one afterwards.
class DefaultOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_dir_ = fs::current_path();
    dir_ = testing::MakeUniqueTemporaryDirectory("cairn_options_test_");
    fs::current_path(dir_);
  }

  void TearDown() override {
    // The process has to leave the directory first, since Windows refuses to delete a current
    // directory. The error codes keep a failed cleanup from throwing.
    fs::current_path(previous_dir_);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::all, ignored);
    fs::remove_all(dir_, ignored);
  }

  static void WriteFile(const fs::path& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
    // ASSERT_TRUE returns from this helper alone, so a failed write marks the test as failed while
    // its body goes on.
    ASSERT_TRUE(out.good()) << name;
  }

  // `fixture` padded with trailing spaces (still valid JSON) to exactly `size` bytes.
  static std::string PaddedTo(const char* fixture, size_t size) {
    std::string text = Testdata(fixture);
    // resize would cut a fixture longer than size and leave broken JSON, so the length is checked
    // first.
    EXPECT_LE(text.size(), size);
    text.resize(size, ' ');
    return text;
  }

  fs::path previous_dir_;
  fs::path dir_;
};

AppOptions Options(const char* app_id, const char* api_key, const char* project_id) {
  AppOptions options;
  options.set_app_id(app_id);
  options.set_api_key(api_key);
  options.set_project_id(project_id);
  return options;
}

// Both files are malformed, so reading either would log a parse error; the empty log shows the
// early exit.
TEST_F(DefaultOptionsTest, CompleteOptionsNeverTouchTheFileSystem) {
  WriteFile(kDesktop, Testdata("malformed.json"));
  WriteFile(kMobile, Testdata("malformed.json"));
  LogCapture capture;
  AppOptions options = Options("app", "key", "project");
  EXPECT_TRUE(CompleteRequiredFields(&options));
  EXPECT_STREQ(options.app_id(), "app");
  EXPECT_STREQ(options.api_key(), "key");
  EXPECT_STREQ(options.project_id(), "project");
  EXPECT_TRUE(capture.lines().empty());
}

// A usable desktop file ends the search: the malformed second file would log if it were read.
TEST_F(DefaultOptionsTest, DesktopFileWins) {
  WriteFile(kDesktop, Testdata("full_desktop.json"));
  WriteFile(kMobile, Testdata("malformed.json"));
  LogCapture capture;
  AppOptions options = Options("caller-app", "caller-key", "");
  EXPECT_TRUE(CompleteRequiredFields(&options));
  EXPECT_STREQ(options.app_id(), "caller-app");
  EXPECT_STREQ(options.api_key(), "caller-key");
  EXPECT_STREQ(options.project_id(), "desktop-project");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{CompletedFrom(kDesktop)});
}

// Completion fills only the empty required fields: nothing else comes from the file.
TEST_F(DefaultOptionsTest, CompletionCopiesOnlyEmptyRequiredFields) {
  WriteFile(kDesktop, Testdata("full_desktop.json"));
  LogCapture capture;
  AppOptions options = Options("caller-app", "", "caller-project");
  options.set_tracking_id("caller-tracking");
  EXPECT_TRUE(CompleteRequiredFields(&options));
  EXPECT_STREQ(options.app_id(), "caller-app");
  EXPECT_STREQ(options.api_key(), "desktop-api-key");
  EXPECT_STREQ(options.project_id(), "caller-project");
  EXPECT_STREQ(options.tracking_id(), "caller-tracking");
  // The fixture holds values for these four, which reach the temporary record but not the
  // caller's.
  EXPECT_STREQ(options.package_name(), "");
  EXPECT_STREQ(options.database_url(), "");
  EXPECT_STREQ(options.messaging_sender_id(), "");
  EXPECT_STREQ(options.storage_bucket(), "");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{CompletedFrom(kDesktop)});
}

// Every way the desktop file can be unusable leads to the second file, with the lines the
// desktop file caused (none for a file that is merely absent or unreadable).
TEST_F(DefaultOptionsTest, UnusableDesktopFileFallsBackToTheSecond) {
  WriteFile(kMobile, Testdata("full_mobile.json"));
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. They have no access to the
    // test object, and can call WriteFile because it is static.
    void (*make_desktop)();
    std::vector<std::string> lines;
  } cases[] = {
      {"absent", [] {}, {}},
      {"folder", [] { fs::create_directory(kDesktop); }, {}},
      {"512001 bytes", [] { WriteFile(kDesktop, PaddedTo("full_desktop.json", 512001)); }, {}},
      {"no client",
       [] { WriteFile(kDesktop, Testdata("no_client.json")); },
       {"ERROR: 'client' data (oauth client ID, API key etc.) not found in Cairn config.",
        "WARNING: API key not set in the Cairn config.",
        "WARNING: App ID not set in the Cairn config."}},
  };
  // The last case writes project_id before it fails, and the mobile file then overwrites it, so
  // the expected fields are the same for all four. 512001 is one byte over the cap of 512000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make_desktop();
    LogCapture capture;
    AppOptions options;
    EXPECT_TRUE(CompleteRequiredFields(&options));
    EXPECT_STREQ(options.app_id(), "1:222222222222:android:bbbb");
    EXPECT_STREQ(options.api_key(), "mobile-api-key");
    EXPECT_STREQ(options.project_id(), "mobile-project");
    std::vector<std::string> lines = c.lines;
    lines.push_back(CompletedFrom(kMobile));
    EXPECT_EQ(capture.lines(), lines);
    std::error_code ignored;
    // The next case needs the name free: a folder left here could not be written as a file.
    // remove_all takes a folder or a file and accepts an absent one.
    fs::remove_all(kDesktop, ignored);
  }
}

// A desktop file that cannot be opened counts as missing, silently. Made unopenable by other
// means than permissions, which stop neither root (as CI runs) nor an administrator.
TEST_F(DefaultOptionsTest, UnreadableFileCountsAsMissing) {
  WriteFile(kDesktop, Testdata("full_desktop.json"));
  WriteFile(kMobile, Testdata("full_mobile.json"));
  testing::UnopenableFile unopenable(kDesktop);
  ASSERT_TRUE(unopenable.ok());
  // Confirms the setup itself: were the file still openable, the desktop values would win and the
  // fallback would not be exercised.
  ASSERT_FALSE(std::ifstream(kDesktop).is_open());
  LogCapture capture;
  AppOptions options;
  EXPECT_TRUE(CompleteRequiredFields(&options));
  EXPECT_STREQ(options.project_id(), "mobile-project");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{CompletedFrom(kMobile)});
}

// The three lines come from two functions: LoadDefaultOptions names the files tried, then
// CompleteRequiredFields reports the failed load and, after its final check, the fields still
// missing.
TEST_F(DefaultOptionsTest, NeitherFilePresent) {
  LogCapture capture;
  AppOptions options = Options("caller-app", "", "caller-project");
  EXPECT_FALSE(CompleteRequiredFields(&options));
  EXPECT_STREQ(options.app_id(), "caller-app");
  EXPECT_STREQ(options.project_id(), "caller-project");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{kNoFileUsable, kNoDefaults, kRequiredMissing}));
}

// The cap is compared with >, so 512000 bytes pass and 512001 do not. ReadConfigFile is called
// directly, which keeps the fallback to the second file out of the result.
TEST_F(DefaultOptionsTest, SizeLimitIsInclusive) {
  const struct {
    size_t size;
    bool usable;
  } cases[] = {{kMaxConfigFileSize, true}, {kMaxConfigFileSize + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFile(kDesktop, PaddedTo("full_desktop.json", c.size));
    ASSERT_EQ(fs::file_size(kDesktop), c.size);
    LogCapture capture;
    AppOptions options;
    EXPECT_EQ(ReadConfigFile(kDesktop, &options), c.usable);
    EXPECT_STREQ(options.project_id(), c.usable ? "desktop-project" : "");
    EXPECT_TRUE(capture.lines().empty());
  }
}

// A file without mobilesdk_app_id is usable; completion then fails only when the caller has no
// app ID either.
TEST_F(DefaultOptionsTest, FileWithoutAppIdIsUsable) {
  WriteFile(kDesktop, Testdata("no_app_id.json"));
  // This file does have an app ID; that it never shows up proves the search ended at the first
  // file.
  WriteFile(kMobile, Testdata("full_mobile.json"));
  const struct {
    const char* caller_app_id;
    bool completes;
    std::vector<std::string> lines;
  } cases[] = {
      {"caller-app", true, {"WARNING: App ID not set in the Cairn config."}},
      {"", false, {"WARNING: App ID not set in the Cairn config.", kRequiredMissing}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller_app_id);
    LogCapture capture;
    AppOptions options = Options(c.caller_app_id, "", "");
    EXPECT_EQ(CompleteRequiredFields(&options), c.completes);
    EXPECT_STREQ(options.app_id(), c.caller_app_id);
    EXPECT_STREQ(options.api_key(), "no-app-id-api-key");
    EXPECT_STREQ(options.project_id(), "no-app-id");
    std::vector<std::string> lines = c.lines;
    if (c.completes) lines.push_back(CompletedFrom(kDesktop));
    EXPECT_EQ(capture.lines(), lines);
  }
}

// Both attempts fill one record: what a failed first file wrote stays unless the second file
// writes it again.
TEST_F(DefaultOptionsTest, AttemptsShareOneRecord) {
  // The first file fails for lack of a client, yet its project_info has been mapped by then.
  WriteFile(kDesktop, Testdata("no_client.json"));
  // Names just project_id in project_info, so the other three project values can come only from
  // the first file.
  WriteFile(kMobile,
            "{\"project_info\": {\"project_id\": \"second\"}, \"client\": [{\"client_info\": "
            "{\"mobilesdk_app_id\": \"a\", \"android_client_info\": {\"package_name\": \"p\"}}, "
            "\"api_key\": [{\"current_key\": \"k\"}]}]}");
  LogCapture capture;
  AppOptions options;
  EXPECT_EQ(LoadDefaultOptions(&options), &options);
  EXPECT_STREQ(options.project_id(), "second");
  EXPECT_STREQ(options.database_url(), "https://no-client.example.com");
  EXPECT_STREQ(options.storage_bucket(), "no-client.example.com");
  EXPECT_STREQ(options.messaging_sender_id(), "444444444444");
}

TEST_F(DefaultOptionsTest, ReadsPathsBeyondAscii) {
  const char kName[] = "caf\xC3\xA9-\xE9\x85\x8D\xE7\xBD\xAE.json";
  // u8path reads the name as UTF-8; a plain path would take the narrow string in the system code
  // page on Windows and could create another file name.
  WriteFile(fs::u8path(kName), Testdata("full_mobile.json"));
  LogCapture capture;
  AppOptions options;
  EXPECT_TRUE(ReadConfigFile(kName, &options));
  EXPECT_STREQ(options.project_id(), "mobile-project");
  EXPECT_TRUE(capture.lines().empty());
}

// An empty file reads without trouble and fails in the parser, hence one Error where a missing
// file gives none.
TEST_F(DefaultOptionsTest, EmptyFileIsUnusable) {
  WriteFile(kDesktop, "");
  LogCapture capture;
  AppOptions options;
  EXPECT_FALSE(ReadConfigFile(kDesktop, &options));
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 tests for a prefix; the parser's own wording after it is left open.
  EXPECT_EQ(lines[0].rfind("ERROR: Failed to parse Cairn config: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace cairn
