/*
 * Drives the plugin through an in-memory messenger: tests send request bytes on a channel and
 * compare the reply bytes, so the codec, the glue, the plugin and the app library are exercised
 * together. The helpers at the top build requests and expected replies byte by byte instead of
 * using the bridge's codec, which would hide a mistake made alike in both directions. The fixture
 * registers the plugin, and its Send finds the channel in kChannels. Apps outlive the request and
 * even the registrar, so tests look them up after the reply, and the table test clears them
 * between cases.
 */
#include "cairn_core_bridge/cairn_core_plugin.h"

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/app_registry.h"
#include "app/testing/app_test_support.h"
#include "flutter/hex_bytes.h"
#include "flutter/in_memory_messenger.h"
#include "flutter/plugin_registrar.h"
#include "flutter/scoped_cerr_capture.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "library_registry/library_registry.h"
#include "logging/testing/log_capture.h"

namespace cairn_core_windows {
namespace {

using cairn::App;
using cairn::testing::AppTestEnvironment;
using cairn::testing::HeartbeatRecordedToday;
using cairn::testing::LogCapture;
using flutter::testing::Concat;
using flutter::testing::HexBytes;
using flutter::testing::InMemoryMessenger;
using flutter::testing::ToHex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Bytes = std::vector<uint8_t>;

// ---- Messages written by hand ------------------------------------------------------------------

// A string value: type byte 7, its size (one byte below 254, else 254 and two bytes, little
// endian), the bytes.
Bytes Str(const std::string& text) {
  Bytes bytes = {0x07};
  if (text.size() < 254) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
  } else {
    // A text of 10000 characters (0x2710) gets the size bytes fe 10 27. Two bytes hold at most
    // 65535, so longer texts cannot be written with this helper.
    bytes.push_back(254);
    bytes.push_back(static_cast<uint8_t>(text.size() & 0xff));
    bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// A type-129 value: the four required strings, then positions 4 to 13 from `optional` (null
// where it has no entry).
Bytes Opts(const std::string& api_key, const std::string& app_id, const std::string& sender,
           const std::string& project_id, const std::map<int, std::string>& optional = {}) {
  Bytes bytes =
      Concat({HexBytes("81 0c 0e"), Str(api_key), Str(app_id), Str(sender), Str(project_id)});
  // Keys outside 4 to 13 are ignored. An entry with an empty text is written as a string of size 0
  // (07 00), which is a different message from the null of a missing entry.
  for (int position = 4; position < 14; ++position) {
    const auto found = optional.find(position);
    const Bytes field = found == optional.end() ? HexBytes("00") : Str(found->second);
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  return bytes;
}
const Bytes kOpts = Opts("key", "app", "sender", "project");

// A type-130 value: [name, options, null, {}].
Bytes Response(const std::string& name, const Bytes& options = kOpts) {
  return Concat({HexBytes("82 0c 04"), Str(name), options, HexBytes("00 0d 00")});
}
// The initializeApp request [name, options].
Bytes InitializeApp(const std::string& name, const Bytes& options = kOpts) {
  return Concat({HexBytes("0c 02"), Str(name), options});
}
// A success is a list of one element; an error is a list of three. That length tells the two
// apart, even when the result is null.
Bytes Success(const Bytes& value) { return Concat({HexBytes("0c 01"), value}); }
// initializeCore's success: [[responses...]].
Bytes AppList(const std::vector<Bytes>& responses) {
  // The first two bytes are the envelope, the last 0c starts the inner list: two responses give 0c
  // 01 0c 02 and then the responses. The count is a single byte, so this holds for fewer than 254
  // responses.
  Bytes bytes = HexBytes("0c 01 0c");
  bytes.push_back(static_cast<uint8_t>(responses.size()));
  for (const Bytes& response : responses)
    bytes.insert(bytes.end(), response.begin(), response.end());
  return bytes;
}
Bytes Error(const std::string& code, const std::string& message) {
  return Concat({HexBytes("0c 03"), Str(code), Str(message), HexBytes("00")});
}
// An error caught by the glue has its text in the place of the code and the fixed word "Error" as
// its message, the reverse of what the names of Error's parameters suggest.
Bytes GlueError(const std::string& text) { return Error(text, "Error"); }
// `missing` is the comma-separated list of absent fields, in the order app_id, api_key,
// project_id.
Bytes InvalidOptions(const std::string& missing) {
  return Error("invalid-app-options",
               "App ID, API key, and Project ID must be specified in App options. Missing: " +
                   missing + ".");
}
const Bytes kNullSuccess = HexBytes("0c 01 00");
const Bytes kUndecodable = {};  // The channel's empty reply.

constexpr char kInitializeApp[] = "initializeApp";
constexpr char kInitializeCore[] = "initializeCore";
constexpr char kOptionsFromResource[] = "optionsFromResource";
constexpr char kDataCollection[] = "dataCollection";
constexpr char kResourceManagement[] = "resourceManagement";
constexpr char kDelete[] = "delete";

// The registration tests walk this map as well, so a channel left out of it is neither reachable
// through Send nor checked for being installed and removed.
const std::map<std::string, std::string> kChannels = {
    {kInitializeApp, kInitializeAppChannel},
    {kInitializeCore, kInitializeCoreChannel},
    {kOptionsFromResource, kOptionsFromResourceChannel},
    {kDataCollection, kSetAutomaticDataCollectionEnabledChannel},
    {kResourceManagement, kSetAutomaticResourceManagementEnabledChannel},
    {kDelete, kDeleteChannel},
};

using flutter::testing::ScopedCerrCapture;

// ---- Fixture -----------------------------------------------------------------------------------

// A freshly started process (no app, no library, empty data folder and working directory) with
// the plugin registered on an in-memory messenger that plays the engine.
class CairnCorePluginTest : public ::testing::Test {
 protected:
  // Runs after the members are initialized, so registrar_ already exists and holds the messenger.
  CairnCorePluginTest() { CairnCorePlugin::RegisterWithRegistrar(registrar_.get()); }

  // Delivers `request` on the operation's channel and returns the reply's bytes.
  Bytes Send(const std::string& operation, const Bytes& request) {
    // No reply and an empty reply are different results. The first fails the test here; the second
    // is what kUndecodable expects, so it must come through as an empty vector.
    std::optional<Bytes> reply = messenger_.Deliver(kChannels.at(operation), request);
    EXPECT_TRUE(reply.has_value()) << operation << " gave no reply";
    return reply.value_or(Bytes{});
  }

  LogCapture log_;  // First in, last out: records until the heartbeat threads are joined.
  AppTestEnvironment environment_;
  ScopedCerrCapture cerr_;
  // Declared before registrar_ and therefore destroyed after it: the plugin, which goes with the
  // registrar, still needs the messenger to take its handlers off.
  InMemoryMessenger messenger_;
  std::unique_ptr<flutter::PluginRegistrar> registrar_ =
      std::make_unique<flutter::PluginRegistrar>(&messenger_);
};

// Registration alone must leave no app behind. The user agent has just the plugin's entry at this
// point; the cairn-cpp entries come with the first app.
TEST_F(CairnCorePluginTest, RegistrationInstallsTheChannelsAndTheLibraryOnly) {
  for (const auto& [operation, channel] : kChannels) {
    EXPECT_TRUE(messenger_.HasHandler(channel)) << channel;
  }
  EXPECT_EQ(cairn::UserAgent(), "flutter-cairn-core/3.15.2");
  EXPECT_THAT(App::List(), IsEmpty());
  EXPECT_EQ(PluginLibraryName(), "flutter-cairn-core");
}

TEST_F(CairnCorePluginTest, RequestsAndReplies) {
  struct Case {
    const char* name;
    const char* operation;
    Bytes request;
    Bytes reply;
  };
  // Both classes arrive as custom values, so this request passes the check for a custom value and
  // fails at the check for the exact class. That gives "Bad any_cast", where a plain string gives
  // "bad variant access".
  const Bytes response_as_options =
      Concat({HexBytes("0c 02"), Str("a"), Response("a")});  // ["a", type-130 value]
  // The glue checks the list, then element 0, then element 1, with null before kind, and the first
  // failure decides the text: "0c 02 00 00" reports app_name_arg and does not get to enabled_arg.
  // Two cases fail earlier, in decoding: "81 0c 01" brings one option where fourteen are expected,
  // and "07 05 61" announces five characters but has one. No handler sees those messages, so the
  // reply is empty and not an error envelope.
  const Case cases[] = {
      // Listing and reading resources look at no message.
      {"initializeCore, no app, null", kInitializeCore, HexBytes("00"), AppList({})},
      {"initializeCore, no app, list", kInitializeCore, HexBytes("0c 01 03 05 00 00 00"),
       AppList({})},
      {"initializeCore, no app, string", kInitializeCore, Str("x"), AppList({})},
      {"optionsFromResource", kOptionsFromResource, HexBytes("00"),
       Error("options-unavailable",
             "No Cairn options are available from resources on this platform.")},
      // Per-app requests are acknowledged, whether or not the app exists.
      {"data collection, no such app", kDataCollection,
       Concat({HexBytes("0c 02"), Str("x"), HexBytes("01")}), kNullSuccess},
      {"resource management, no such app", kResourceManagement,
       Concat({HexBytes("0c 02"), Str("x"), HexBytes("02")}), kNullSuccess},
      {"delete, no such app", kDelete, Concat({HexBytes("0c 01"), Str("x")}), kNullSuccess},
      {"delete, extra element ignored", kDelete,
       Concat({HexBytes("0c 02"), Str("a"), HexBytes("03 01 00 00 00")}), kNullSuccess},
      // Malformed requests get the glue's envelopes; the plugin is not called.
      {"delete, empty list", kDelete, HexBytes("0c 00"), GlueError("invalid vector subscript")},
      {"delete, string", kDelete, Str("a"), GlueError("bad variant access")},
      {"data collection, enabled null", kDataCollection,
       Concat({HexBytes("0c 02"), Str("a"), HexBytes("00")}),
       GlueError("enabled_arg unexpectedly null.")},
      {"data collection, both null", kDataCollection, HexBytes("0c 02 00 00"),
       GlueError("app_name_arg unexpectedly null.")},
      {"resource management, enabled an integer", kResourceManagement,
       Concat({HexBytes("0c 02"), Str("a"), HexBytes("03 01 00 00 00")}),
       GlueError("bad variant access")},
      {"initializeApp, name an integer", kInitializeApp,
       Concat({HexBytes("0c 02 03 01 00 00 00"), kOpts}), GlueError("bad variant access")},
      {"initializeApp, name null", kInitializeApp, Concat({HexBytes("0c 02 00"), kOpts}),
       GlueError("app_name_arg unexpectedly null.")},
      {"initializeApp, options null", kInitializeApp,
       Concat({HexBytes("0c 02"), Str("a"), HexBytes("00")}),
       GlueError("initialize_app_request_arg unexpectedly null.")},
      {"initializeApp, options missing", kInitializeApp, Concat({HexBytes("0c 01"), Str("a")}),
       GlueError("invalid vector subscript")},
      {"initializeApp, response as options", kInitializeApp, response_as_options,
       GlueError("Bad any_cast")},
      {"initializeApp, options a string", kInitializeApp,
       Concat({HexBytes("0c 02"), Str("a"), Str("k")}), GlueError("bad variant access")},
      {"initializeApp, not a list", kInitializeApp, Str("a"), GlueError("bad variant access")},
      {"initializeApp, short options list", kInitializeApp,
       Concat({HexBytes("0c 02"), Str("a"), HexBytes("81 0c 01"), Str("k")}), kUndecodable},
      {"initializeApp, truncated", kInitializeApp, HexBytes("0c 02 07 05 61"), kUndecodable},
      // Options App::Create refuses (no configuration file in the working directory).
      {"initializeApp, no app_id", kInitializeApp,
       InitializeApp("a", Opts("key", "", "sender", "project")), InvalidOptions("app_id")},
      {"initializeApp, nothing required", kInitializeApp,
       InitializeApp("a", Opts("", "", "sender", "")),
       InvalidOptions("app_id, api_key, project_id")},
      // A new app; its options come back mapped: tracking_id (8) and the extra options never,
      // an empty database_url (5) not, a non-empty storage_bucket (6) as it is.
      {"initializeApp, new app", kInitializeApp, InitializeApp("a"), Success(Response("a"))},
      {"initializeApp, optional fields", kInitializeApp,
       InitializeApp("a", Opts("key", "app", "sender", "project",
                               {{4, "x4"},
                                {5, ""},
                                {6, "bucket"},
                                {7, "x7"},
                                {8, "UA-1"},
                                {9, ""},
                                {10, "x10"},
                                {11, "x11"},
                                {12, "x12"},
                                {13, "x13"}})),
       Success(Response("a", Opts("key", "app", "sender", "project", {{6, "bucket"}})))},
      {"initializeApp, database_url", kInitializeApp,
       InitializeApp("a", Opts("key", "app", "sender", "project", {{5, "https://db"}})),
       Success(Response("a", Opts("key", "app", "sender", "project", {{5, "https://db"}})))},
      {"initializeApp, empty required fields kept", kInitializeApp,
       InitializeApp("", Opts("key", "app", "", "project")),
       Success(Response("", Opts("key", "app", "", "project")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases create an app named "a". Without the reset, a later one would be answered with
    // the options of the first.
    cairn::ResetAppRegistryForTesting();
    // Compared as hex text so that a mismatch prints readable bytes.
    EXPECT_EQ(ToHex(Send(c.operation, c.request)), ToHex(c.reply));
    // Only the accepted initializeApp requests create an app.
    const bool creates = c.reply.size() > 3 && c.reply[2] == 0x82;
    // In an accepted initializeApp reply the bytes 0c 01 are followed by the response's type byte
    // 0x82. At the same place an app list has 0c and an error envelope 07. The size test excludes
    // the empty reply and the three bytes of kNullSuccess, so index 2 is read from longer replies
    // only.
    EXPECT_EQ(App::List().size(), creates ? 1u : 0u);
  }
}

TEST_F(CairnCorePluginTest, OptionsReachTheAppUpToTheirFirstNul) {
  // The explicit lengths keep the NUL and the tail in the message: "key", NUL and "tail" make 8
  // bytes, "UA-1", NUL and "x" make 6. A plain literal would already end at the NUL and test
  // nothing.
  const Bytes request = InitializeApp(
      "a", Opts(std::string("key\0tail", 8), "app", "sender", "project",
                {{5, "https://db"}, {6, "bucket"}, {8, std::string("UA-1\0x", 6)}, {13, "x"}}));
  // The reply is cut too, because it carries the options as the app holds them, not as they were
  // received.
  ASSERT_EQ(ToHex(Send(kInitializeApp, request)),
            ToHex(Success(Response("a", Opts("key", "app", "sender", "project",
                                             {{5, "https://db"}, {6, "bucket"}})))));

  const App* app = App::Find("a");
  ASSERT_NE(app, nullptr);
  const cairn::AppOptions& options = app->options();
  EXPECT_STREQ(options.api_key(), "key");
  EXPECT_STREQ(options.app_id(), "app");
  EXPECT_STREQ(options.messaging_sender_id(), "sender");
  EXPECT_STREQ(options.project_id(), "project");
  EXPECT_STREQ(options.database_url(), "https://db");
  EXPECT_STREQ(options.storage_bucket(), "bucket");
  EXPECT_STREQ(options.tracking_id(), "UA-1");  // Received, never echoed.
  // The text sent at position 13 does not end up here.
  EXPECT_STREQ(options.package_name(), "");
}

TEST_F(CairnCorePluginTest, SameNameTwiceAnswersWithTheFirstOptions) {
  // The two sets differ in each required field, and each has an optional field the other lacks, so
  // a reply that mixed them would show.
  const Bytes first = Opts("key-1", "app-1", "sender-1", "project-1", {{6, "bucket-1"}});
  const Bytes second = Opts("key-2", "app-2", "sender-2", "project-2", {{5, "https://db"}});

  EXPECT_EQ(ToHex(Send(kInitializeApp, InitializeApp("a", first))),
            ToHex(Success(Response("a", first))));
  // A repeated name is a success for the caller, not an error envelope; the refusal of the new
  // options shows only in the log.
  EXPECT_EQ(ToHex(Send(kInitializeApp, InitializeApp("a", second))),
            ToHex(Success(Response("a", first))));

  EXPECT_THAT(log_.lines(),
              ElementsAre("ERROR: App a already created, options will not be applied."));
  // The second request added no second app and left the stored options alone.
  EXPECT_EQ(ToHex(Send(kInitializeCore, HexBytes("00"))), ToHex(AppList({Response("a", first)})));
}

TEST_F(CairnCorePluginTest, RequiredFieldsAreCompletedFromTheConfigurationFile) {
  // Only empty fields are taken from the file. The request's "key" wins over "file-key" and
  // "sender" over the project number "1", while the empty app_id and project_id become "file-app"
  // and "file-project". Without the file, the same gaps make the request fail, as in
  // RequestsAndReplies.
  environment_.WriteWorkingFile("cairn-services.json", R"({
    "project_info": {"project_number": "1", "project_id": "file-project"},
    "client": [{"client_info": {"mobilesdk_app_id": "file-app",
                                "android_client_info": {"package_name": "com.example"}},
                "api_key": [{"current_key": "file-key"}]}]
  })");

  EXPECT_EQ(ToHex(Send(kInitializeApp, InitializeApp("a", Opts("key", "", "sender", "")))),
            ToHex(Success(Response("a", Opts("key", "file-app", "sender", "file-project")))));
}

TEST_F(CairnCorePluginTest, ListsEveryAppByBytesWithTheDefaultLastAndKeepsDeletedOnes) {
  // Created in an order that differs from the listed one, so a list in creation order would fail.
  const std::string names[] = {"b", "__CAIRNAPP_DEFAULT", "Z", "a"};
  for (const std::string& name : names) {
    ASSERT_EQ(ToHex(Send(kInitializeApp, InitializeApp(name))), ToHex(Success(Response(name))));
  }
  // Delete and the setting are acknowledged without effect on the list: "a" is still expected in
  // it below, with its options unchanged.
  EXPECT_EQ(ToHex(Send(kDelete, Concat({HexBytes("0c 01"), Str("a")}))), ToHex(kNullSuccess));
  EXPECT_EQ(ToHex(Send(kDataCollection, Concat({HexBytes("0c 02"), Str("a"), HexBytes("02")}))),
            ToHex(kNullSuccess));

  // Byte order puts "Z" (0x5a) before "a" (0x61). The default app's name starts with "_" (0x5f)
  // and would sort between them, so its last place is a rule of its own.
  EXPECT_EQ(ToHex(Send(kInitializeCore, HexBytes("00"))),
            ToHex(AppList(
                {Response("Z"), Response("a"), Response("b"), Response("__CAIRNAPP_DEFAULT")})));
  // Every app created through the bridge records today's heartbeat in its own file.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const App* app = App::Find(name.c_str());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(HeartbeatRecordedToday(*app, environment_.HeartbeatFile(name)));
  }
  // Four apps still give each entry once. The arch entry ties this expectation to an x86_64 build.
  EXPECT_EQ(cairn::UserAgent(),
            "cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 cairn-cpp-buildsrc/github_action_built "
            "cairn-cpp-os/windows cairn-cpp-stl/MD flutter-cairn-core/3.15.2");
}

TEST_F(CairnCorePluginTest, NameIsCutAtItsFirstNul) {
  // The length 5 keeps the NUL and "cd" in the request. Both the reply and the registered app have
  // the shortened name, so a later lookup has to use "ab".
  EXPECT_EQ(ToHex(Send(kInitializeApp, InitializeApp(std::string("ab\0cd", 5)))),
            ToHex(Success(Response("ab"))));
  EXPECT_NE(App::Find("ab"), nullptr);
  EXPECT_EQ(App::List().size(), 1u);
}

TEST_F(CairnCorePluginTest, NameTooLongForAFileStillCreatesTheApp) {
  // Long enough to need the two-byte size in the message and to be refused as part of a file name.
  const std::string name(10000, 'n');

  EXPECT_EQ(ToHex(Send(kInitializeApp, InitializeApp(name))), ToHex(Success(Response(name))));

  const App* app = App::Find(name.c_str());
  ASSERT_NE(app, nullptr);
  // The second log line comes from a queued job, so the log is complete only after this wait.
  app->heartbeat_controller()->WaitForQueuedJobsForTesting();
  // The storage reports the file it cannot create, then the job the file it cannot read; the
  // path in both lines is cut with the message at 510 characters.
  EXPECT_THAT(log_.lines(), ElementsAre(StartsWith("ERROR: Unable to open '"),
                                        StartsWith("ERROR: Unable to open '")));
  // The failed heartbeat file does not affect the app, which is listed under its full name.
  EXPECT_EQ(ToHex(Send(kInitializeCore, HexBytes("00"))), ToHex(AppList({Response(name)})));
}

TEST_F(CairnCorePluginTest, DestroyingTheRegistrarRemovesTheChannelsAndKeepsTheApps) {
  ASSERT_EQ(ToHex(Send(kInitializeApp, InitializeApp("a"))), ToHex(Success(Response("a"))));

  // Destroys the plugin along with the registrar, while messenger_ lives on and can be asked for
  // its handlers.
  registrar_.reset();

  for (const auto& [operation, channel] : kChannels) {
    EXPECT_FALSE(messenger_.HasHandler(channel)) << channel;
  }
  EXPECT_NE(App::Find("a"), nullptr);

  // A new registration serves the same apps.
  registrar_ = std::make_unique<flutter::PluginRegistrar>(&messenger_);
  CairnCorePlugin::RegisterWithRegistrar(registrar_.get());
  EXPECT_EQ(ToHex(Send(kInitializeCore, HexBytes("00"))), ToHex(AppList({Response("a")})));
  // Apps found again are not created again, so there is no "already created" line.
  EXPECT_THAT(log_.lines(), IsEmpty());
}

}  // namespace
}  // namespace cairn_core_windows
