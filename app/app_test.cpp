/*
 * Drives App::Create, Find and List together with the registry behind them, and checks what each
 * step leaves visible: the returned pointer, the list order, the log lines, the user agent and the
 * heartbeat file. The fixture resets the process-wide registries around each test, because apps
 * otherwise live until the process ends. Log expectations compare the whole capture, so an
 * unexpected extra line fails a test too. Tests that look at one step only clear the capture just
 * before it.
 */
#include "app/app.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_registry.h"
#include "app/testing/app_test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "library_registry/library_registry.h"
#include "logging/log.h"
#include "logging/testing/log_capture.h"

namespace cairn {
namespace {

using testing::AppTestEnvironment;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::HeartbeatRecordedToday;
using ::testing::IsEmpty;
using testing::LogCapture;

// These three Error lines are what a refused creation logs when the working folder holds no
// configuration file. They come in the order file, defaults, required fields.
constexpr char kRequiredMissing[] =
    "ERROR: App ID, API key, and Project ID must be specified in App options.";
constexpr char kNoFileUsable[] =
    "ERROR: Unable to load Cairn app options ([cairn-services-desktop.json, cairn-services.json] "
    "are missing or malformed)";
constexpr char kNoDefaults[] =
    "ERROR: Failed to load default options when attempting to populate missing fields";

// The parameter order is api_key, app_id, project_id, whereas missing fields are reported with
// app_id first: Options("key", "", "") yields "app_id, project_id". The sender is optional and
// gives tests a value that completion must leave alone.
AppOptions Options(const char* api_key, const char* app_id, const char* project_id) {
  AppOptions options;
  options.set_api_key(api_key);
  options.set_app_id(app_id);
  options.set_project_id(project_id);
  options.set_messaging_sender_id("sender");
  return options;
}

AppOptions ValidOptions() { return Options("key", "app", "project"); }

std::vector<std::string> Names(const std::vector<App*>& apps) {
  std::vector<std::string> names;
  for (const App* app : apps) names.push_back(app->name());
  return names;
}

// Every test starts with no app and no library registered, in empty temporary folders.
class AppTest : public ::testing::Test {
 protected:
  // Declared first, so it is destroyed last: the capture goes away before the environment's
  // destructor resets the registries and joins the heartbeat threads.
  AppTestEnvironment environment_;
  LogCapture log_;
};

// The table may still be null, or may exist but have been emptied by the reset after an earlier
// test. Both states must read as having no app.
TEST_F(AppTest, NothingBeforeTheFirstCreation) {
  EXPECT_THAT(App::List(), IsEmpty());
  EXPECT_EQ(App::Find("a"), nullptr);
  EXPECT_EQ(App::Find(kDefaultAppName), nullptr);
  EXPECT_EQ(FindAppLogger("a"), nullptr);
}

TEST_F(AppTest, SameNameTwiceKeepsTheFirstOptions) {
  App* first = App::Create(Options("key-1", "app-1", "project-1"), "a");
  ASSERT_NE(first, nullptr);
  log_.Clear();

  // All three required fields differ from the first call, so a partial overwrite of the stored
  // options would show in one of the checks below.
  App* second = App::Create(Options("key-2", "app-2", "project-2"), "a");

  EXPECT_EQ(second, first);
  EXPECT_STREQ(second->options().api_key(), "key-1");
  EXPECT_STREQ(second->options().app_id(), "app-1");
  EXPECT_STREQ(second->options().project_id(), "project-1");
  EXPECT_THAT(log_.lines(),
              ElementsAre("ERROR: App a already created, options will not be applied."));
  EXPECT_THAT(Names(App::List()), ElementsAre("a"));
}

TEST_F(AppTest, ListsByBytesWithTheDefaultAppLast) {
  struct Case {
    std::vector<std::string> created;  // In creation order.
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"b", kDefaultAppName, "a"}, {"a", "b", kDefaultAppName}},
      {{"a", "Z"}, {"Z", "a"}},
      // Case-sensitive: two apps.
      {{"app", "App", "APP"}, {"APP", "App", "app"}},
      // A prefix first; bytes above 0x7f after ASCII, whatever the signedness of char.
      {{"\xc3\xa9t\xc3\xa9", "abc", "ab", "zz"}, {"ab", "abc", "zz", "\xc3\xa9t\xc3\xa9"}},
      // Only the exact default name is the default app.
      {{"__CAIRNAPP_DEFAULT_", "__cairnapp_default"},
       {"__CAIRNAPP_DEFAULT_", "__cairnapp_default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.created));
    // The fixture resets once per test, not per case. Without this, "a" from the first case would
    // still be listed in the second, and creating it again would only return the old app.
    ResetAppRegistryForTesting();
    for (const std::string& name : c.created) {
      ASSERT_NE(App::Create(ValidOptions(), name.c_str()), nullptr) << name;
    }
    // In the last case neither name equals kDefaultAppName, so plain byte order decides: 'C'
    // (0x43) comes before 'c' (0x63).
    EXPECT_THAT(Names(App::List()), ElementsAreArray(c.listed));
    for (const std::string& name : c.created) {
      const App* app = App::Find(name.c_str());
      ASSERT_NE(app, nullptr) << name;
      EXPECT_EQ(app->name(), name);
    }
  }
}

TEST_F(AppTest, RefusedOptionsRegisterNothing) {
  struct Case {
    AppOptions options;
    const char* missing;
  };
  const Case cases[] = {
      {Options("key", "", "project"), "app_id"},
      {Options("", "app", "project"), "api_key"},
      {Options("key", "", ""), "app_id, project_id"},
      {Options("", "", ""), "app_id, api_key, project_id"},
  };
  // An accepted app comes first, so each refusal has a filled table and a user agent that it must
  // leave as they were.
  App* existing = App::Create(ValidOptions(), "existing");
  ASSERT_NE(existing, nullptr);
  const std::string user_agent = UserAgent();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    log_.Clear();
    // A marker that no list of fields can equal, so a match below proves that Create stored its
    // result.
    std::string missing = "untouched";

    EXPECT_EQ(App::Create(c.options, "refused", &missing), nullptr);

    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(App::Find("refused"), nullptr);
    EXPECT_THAT(App::List(), ElementsAre(existing));
    EXPECT_THAT(log_.lines(), ElementsAre(kNoFileUsable, kNoDefaults, kRequiredMissing));
    EXPECT_EQ(UserAgent(), user_agent);
  }
}

TEST_F(AppTest, CoreLibrariesAreRegisteredByTheFirstAcceptedApp) {
  // Registered before any app, yet expected last below: the user agent follows library names, not
  // the order of registration.
  RegisterLibrary("flutter-cairn-core", "3.15.2");
  ASSERT_EQ(App::Create(Options("", "", ""), "refused"), nullptr);
  EXPECT_EQ(UserAgent(), "flutter-cairn-core/3.15.2");

  ASSERT_NE(App::Create(ValidOptions(), "a"), nullptr);
  ASSERT_NE(App::Create(ValidOptions(), "b"), nullptr);

  // The second app adds no duplicate entries. The architecture, system and runtime values belong
  // to the build, so this text matches only a build that reports x86_64, windows and MD.
  EXPECT_EQ(UserAgent(),
            "cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 cairn-cpp-buildsrc/github_action_built "
            "cairn-cpp-os/windows cairn-cpp-stl/MD flutter-cairn-core/3.15.2");
}

TEST_F(AppTest, MissingFieldsAreCompletedFromTheConfigurationFile) {
  environment_.WriteWorkingFile("cairn-services-desktop.json", R"({
    "project_info": {"project_number": "1", "project_id": "file-project"},
    "client": [{"client_info": {"mobilesdk_app_id": "file-app",
                                "android_client_info": {"package_name": "com.example"}},
                "api_key": [{"current_key": "file-key"}]}]
  })");
  // Only app_id and project_id are left empty. The file also offers "file-key", which must lose to
  // the caller's key, and a package name, which must not be taken.
  AppOptions options = Options("caller-key", "", "");
  options.set_database_url("https://db");

  App* app = App::Create(options, "a");

  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(app->options().app_id(), "file-app");
  EXPECT_STREQ(app->options().project_id(), "file-project");
  EXPECT_STREQ(app->options().api_key(), "caller-key");
  EXPECT_STREQ(app->options().database_url(), "https://db");
  // Only the required fields are taken from the file.
  EXPECT_STREQ(app->options().package_name(), "");
  EXPECT_STREQ(app->options().messaging_sender_id(), "sender");
}

// A file that supplies some of the missing fields: the refusal names only the fields still
// missing once the file's were taken, not those the caller left empty.
TEST_F(AppTest, RefusalNamesOnlyTheFieldsTheFileDidNotSupply) {
  // The file supplies project_id and api_key, but its app id is an empty string, which counts as
  // still missing. Of three empty fields one remains, so the report is "app_id" alone.
  environment_.WriteWorkingFile("cairn-services-desktop.json", R"({
    "project_info": {"project_number": "1", "project_id": "file-project"},
    "client": [{"client_info": {"mobilesdk_app_id": "",
                                "android_client_info": {"package_name": "com.example"}},
                "api_key": [{"current_key": "file-key"}]}]
  })");
  std::string missing = "untouched";
  EXPECT_EQ(App::Create(Options("", "", ""), "refused", &missing), nullptr);
  EXPECT_EQ(missing, "app_id");
  EXPECT_EQ(App::Find("refused"), nullptr);
}

TEST_F(AppTest, EveryCreatedAppRecordsTodaysHeartbeat) {
  struct Case {
    const char* name;
    const char* package_name;
    const char* identifier;
    const char* file_name;  // After "heartbeats-".
  };
  // The identifier is the package name, a dot and the app name, so an empty package leaves a
  // leading dot. The file name drops the dots but keeps underscores: "pkg.name.b" becomes
  // "pkgnameb".
  const Case cases[] = {
      {"a", "", ".a", "a"},
      {kDefaultAppName, "", ".__CAIRNAPP_DEFAULT", "__CAIRNAPP_DEFAULT"},
      {"my.app", "", ".my.app", "myapp"},
      {"b", "pkg.name", "pkg.name.b", "pkgnameb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppOptions options = ValidOptions();
    options.set_package_name(c.package_name);
    App* app = App::Create(options, c.name);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->heartbeat_identifier(), c.identifier);
    // This waits for the queued job, so by the time the capture is checked after the loop, the
    // background work of all four apps has run.
    EXPECT_TRUE(HeartbeatRecordedToday(*app, environment_.HeartbeatFile(c.file_name)));
  }
  EXPECT_THAT(log_.lines(), IsEmpty());
}

TEST_F(AppTest, DebugLinesTellWhatWasCreated) {
  // The level is process-wide, so it is raised only around the creation. It is set back before
  // ASSERT_NE, which would leave the test early on failure.
  SetLogLevel(kLogLevelDebug);
  AppOptions options = ValidOptions();
  options.set_database_url("https://db");
  options.set_storage_bucket("bucket");
  App* app = App::Create(options, "a");
  SetLogLevel(kLogLevelInfo);
  ASSERT_NE(app, nullptr);

  // "0x", eight digits and the NUL take 11 bytes. The mask keeps the low 32 bits, as RegisterApp
  // does: an address ending in 12345678 prints as 0x12345678, whatever its upper half.
  char address[16];
  std::snprintf(address, sizeof(address), "0x%08x",
                static_cast<unsigned int>(reinterpret_cast<uintptr_t>(app) & 0xffffffffu));
  EXPECT_THAT(log_.lines(),
              ElementsAre("DEBUG: Creating Cairn App a for Cairn C++ 12.7.0",
                          "DEBUG: Validating semaphore creation.",
                          std::string("DEBUG: Added app name=a: options, api_key=key, app_id=app, "
                                      "database_url=https://db, messaging_sender_id=sender, "
                                      "storage_bucket=bucket, project_id=project (") +
                              address + ")"));
}

TEST_F(AppTest, EachAppHasItsOwnVerboseLogger) {
  ASSERT_NE(App::Create(ValidOptions(), "a"), nullptr);
  ASSERT_NE(App::Create(ValidOptions(), "b"), nullptr);
  Logger* a = FindAppLogger("a");
  Logger* b = FindAppLogger("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetLevel(), kLogLevelVerbose);
  EXPECT_EQ(FindAppLogger("c"), nullptr);

  // Only the process-wide level filters what an app logs.
  a->LogDebug("dropped");
  a->LogError("kept %d", 1);
  EXPECT_THAT(log_.lines(), ElementsAre("ERROR: kept 1"));
}

TEST_F(AppTest, RegisteringATakenNameChangesNothing) {
  App* app = App::Create(ValidOptions(), kDefaultAppName);
  ASSERT_NE(app, nullptr);
  Logger* logger = FindAppLogger(kDefaultAppName);
  log_.Clear();

  // What a second thread creating the same name would reach.
  EXPECT_EQ(RegisterApp(app), nullptr);

  // The Assert line ends the process only under the default sink; here it is captured and the test
  // goes on. The unchanged logger pointer shows that the entry itself was not replaced.
  EXPECT_THAT(log_.lines(), ElementsAre("ASSERT: !existing_app"));
  EXPECT_EQ(FindAppLogger(kDefaultAppName), logger);
  EXPECT_THAT(App::List(), ElementsAre(app));
}

}  // namespace
}  // namespace cairn
