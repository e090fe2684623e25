/*
 * Drives both host API interfaces through an in-memory messenger, so the tests check the bytes
 * that travel on the channels. A hand-written request is delivered on a channel, the installed
 * handler decodes it and calls a recording stub, and the stub answers through its callback or
 * throws. The main test compares the reply bytes, the recorded calls and the text on std::cerr for
 * a table of requests covering the six channels. Two smaller tests cover removing handlers and
 * adding a channel suffix. The table's cases share one stub and one messenger, so the stub must be
 * reset before each delivery.
 */
#include "cairn_core_bridge/host_api.h"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "flutter/hex_bytes.h"
#include "flutter/in_memory_messenger.h"
#include "flutter/scoped_cerr_capture.h"
#include "gtest/gtest.h"

namespace cairn_core_windows {
namespace {

using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::testing::Concat;
using flutter::testing::HexBytes;
using flutter::testing::InMemoryMessenger;
using flutter::testing::StringBytes;
using flutter::testing::ToHex;

static_assert(!std::is_copy_constructible_v<CairnCoreHostApi>);
static_assert(!std::is_copy_assignable_v<CairnAppHostApi>);

// How the stub answers every operation.
enum class Outcome { kSucceed, kFail, kThrowStandard, kThrowOther };

// Implements both interfaces, records each call as a line of text, and answers as told.
// InitializeApp echoes its request as a response; InitializeCore lists one response for "a";
// OptionsFromResource gives ("k", "i", "s", "p").
class RecordingApi : public CairnCoreHostApi, public CairnAppHostApi {
 public:
  // Read by Answer during a call, so a test must set it before it delivers the request.
  Outcome outcome = Outcome::kSucceed;
  // One line per call in order of arrival. The text holds the arguments as the handler passed
  // them, so a wrong or swapped argument shows up as a different line.
  std::vector<std::string> calls;

  void InitializeApp(const std::string& app_name, const CoreCairnOptions& request,
                     std::function<void(ErrorOr<CoreInitializeResponse>)> result) override {
    // The call is recorded before Answer runs, because Answer may throw; the cases that fail or
    // throw still expect this line.
    calls.push_back("InitializeApp " + app_name + " " + request.api_key());
    // Echoing the request sends every option field through decoding and encoding again, so a field
    // lost or changed on the way shows up in the reply bytes.
    if (Answer(result)) result(CoreInitializeResponse(app_name, request, EncodableMap{}));
  }
  void InitializeCore(std::function<void(ErrorOr<EncodableList>)> result) override {
    calls.push_back("InitializeCore");
    if (Answer(result)) {
      // A list element must be an EncodableValue, so the record is wrapped in a custom value
      // first. The reply then starts 0c 01 0c 01: the success envelope with one element, holding a
      // list with one response.
      result(EncodableList{EncodableValue(CustomEncodableValue(
          CoreInitializeResponse("a", CoreCairnOptions("k", "i", "s", "p"), EncodableMap{})))});
    }
  }
  void OptionsFromResource(std::function<void(ErrorOr<CoreCairnOptions>)> result) override {
    calls.push_back("OptionsFromResource");
    if (Answer(result)) result(CoreCairnOptions("k", "i", "s", "p"));
  }
  void SetAutomaticDataCollectionEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError>)> result) override {
    // The parentheses are needed: + binds tighter than ?:, so without them the whole concatenation
    // would become the condition.
    calls.push_back("SetAutomaticDataCollectionEnabled " + app_name + (enabled ? " 1" : " 0"));
    if (Answer(result)) result(std::nullopt);
  }
  void SetAutomaticResourceManagementEnabled(
      const std::string& app_name, bool enabled,
      std::function<void(std::optional<FlutterError>)> result) override {
    calls.push_back("SetAutomaticResourceManagementEnabled " + app_name + (enabled ? " 1" : " 0"));
    if (Answer(result)) result(std::nullopt);
  }
  void Delete(const std::string& app_name,
              std::function<void(std::optional<FlutterError>)> result) override {
    calls.push_back("Delete " + app_name);
    if (Answer(result)) result(std::nullopt);
  }

 private:
  // Returns true when the caller should give its success value.
  template <typename Result>
  bool Answer(const Result& result) {
    // A template because the callbacks take different types: ErrorOr of some value, or an optional
    // FlutterError. A FlutterError converts to each of them, so one failure branch serves all six
    // operations.
    switch (outcome) {
      case Outcome::kSucceed:
        return true;
      case Outcome::kFail:
        // The error is sent here, and false then keeps the caller from sending a second reply. On
        // the wire this is a list of three: "code", "message" and the integer 5.
        result(FlutterError("code", "message", EncodableValue(5)));
        return false;
      case Outcome::kThrowStandard:
        // Thrown before any reply is given, so the exception leaves the operation and the
        // handler's guard has to produce the answer, here with the text "boom".
        throw std::runtime_error("boom");
      case Outcome::kThrowOther:
        // An int has no what() text, so the guard can only answer with a fixed one; the table
        // expects "Unknown exception".
        throw 42;
    }
    // Not reached for the four enumerators; it gives the function a return value on the path after
    // the switch.
    return false;
  }
};

using flutter::testing::ScopedCerrCapture;

// Hand-written pieces of messages.
const std::vector<uint8_t> kOptions =  // ("k", "i", "s", "p"), optional fields absent.
    HexBytes("81 0c 0e 07 01 6b 07 01 69 07 01 73 07 01 70 00 00 00 00 00 00 00 00 00 00");
// Position 8 holds 07 00, a string of length zero, where kOptions holds a null. Four nulls stand
// before it for positions 4 to 7 and five after it for positions 9 to 13, so the record still has
// 14 fields.
const std::vector<uint8_t> kOptionsEmptyTrackingId =  // The same with tracking_id "".
    HexBytes("81 0c 0e 07 01 6b 07 01 69 07 01 73 07 01 70 00 00 00 00 07 00 00 00 00 00 00");
// 82 is type code 130 and 0c 04 its list of four fields. The options bring their own type byte 81
// (129), and the tail 00 0d 00 is the absent flag followed by an empty map.
std::vector<uint8_t> Response(const char* name) {  // [name, options, null, {}]
  return Concat({HexBytes("82 0c 04"), StringBytes(name), kOptions, HexBytes("00 0d 00")});
}
std::vector<uint8_t> Error(const char* text) {  // [text, "Error", null]
  return Concat({HexBytes("0c 03"), StringBytes(text), StringBytes("Error"), HexBytes("00")});
}
// The success envelope around a null, which is how an operation that answers std::nullopt appears
// on the wire. It is a real three-byte reply, unlike the empty one below.
const std::vector<uint8_t> kNullSuccess = HexBytes("0c 01 00");
const std::vector<uint8_t> kUndecodable = {};  // The channel's empty reply.

// Arguments are checked in order and the first failure is the one reported: a request with both
// name and enabled null is answered with the text about the name.
constexpr char kAppNameNull[] = "app_name_arg unexpectedly null.";
constexpr char kRequestNull[] = "initialize_app_request_arg unexpectedly null.";
constexpr char kEnabledNull[] = "enabled_arg unexpectedly null.";

// GoogleTest builds a new fixture for each TEST_F, so handlers removed in one test are installed
// again for the next.
class HostApiTest : public ::testing::Test {
 protected:
  // Both members already exist when this body runs, so their addresses can be handed out. The
  // single stub is passed twice, converted to a different base each time.
  HostApiTest() {
    CairnCoreHostApi::SetUp(&messenger_, &api_);
    CairnAppHostApi::SetUp(&messenger_, &api_);
  }

  InMemoryMessenger messenger_;
  RecordingApi api_;
};

TEST_F(HostApiTest, RequestsAndReplies) {
  // In the byte strings, 0c 02 opens a list of two, 07 01 61 is the string "a", 03 07 00 00 00 the
  // 32-bit integer 7 with its low byte first, 01 true, 02 false and 00 null. Rows that leave out
  // the outcome get a succeeding stub.
  struct Case {
    const char* name;
    const char* channel;
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    const char* call;  // The recorded call, or "" when the interface must not be called.
    Outcome outcome = Outcome::kSucceed;
  };
  // Rows show which stage answers. The whole message is decoded first, so a malformed 130 in an
  // otherwise ignored third element still gives the empty reply, while a valid extra element
  // changes nothing. Next come the argument checks, which give an error envelope without a call,
  // and last the interface itself. An empty request counts as decodable: initializeCore succeeds
  // with it, while initializeApp fails because the value is not a list.
  const Case cases[] = {
      // initializeApp
      {"initializeApp", kInitializeAppChannel, Concat({HexBytes("0c 02"), StringBytes("a"), kOptions}),
       Concat({HexBytes("0c 01"), Response("a")}), "InitializeApp a k"},
      {"initializeApp extra element ignored", kInitializeAppChannel,
       Concat({HexBytes("0c 03"), StringBytes("a"), kOptions, HexBytes("01")}),
       Concat({HexBytes("0c 01"), Response("a")}), "InitializeApp a k"},
      {"initializeApp name is an integer", kInitializeAppChannel,
       Concat({HexBytes("0c 02 03 07 00 00 00"), kOptions}), Error("bad variant access"), ""},
      {"initializeApp options are a 130", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), Response("b")}), Error("Bad any_cast"), ""},
      {"initializeApp options are a string", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), StringBytes("o")}),
       Error("bad variant access"), ""},
      {"initializeApp name null", kInitializeAppChannel, Concat({HexBytes("0c 02 00"), kOptions}),
       Error(kAppNameNull), ""},
      {"initializeApp options null", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("00")}), Error(kRequestNull), ""},
      {"initializeApp without options", kInitializeAppChannel,
       Concat({HexBytes("0c 01"), StringBytes("a")}), Error("invalid vector subscript"), ""},
      {"initializeApp message is a string", kInitializeAppChannel, StringBytes("a"),
       Error("bad variant access"), ""},
      {"initializeApp empty message", kInitializeAppChannel, {}, Error("bad variant access"), ""},
      {"initializeApp fails", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), kOptions}),
       Concat({HexBytes("0c 03"), StringBytes("code"), StringBytes("message"),
               HexBytes("03 05 00 00 00")}),
       "InitializeApp a k", Outcome::kFail},
      {"initializeApp throws", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), kOptions}), Error("boom"), "InitializeApp a k",
       Outcome::kThrowStandard},
      {"initializeApp throws a non-standard exception", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), kOptions}), Error("Unknown exception"),
       "InitializeApp a k", Outcome::kThrowOther},
      {"initializeApp empty optional field stays a string", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), kOptionsEmptyTrackingId}),
       Concat({HexBytes("0c 01 82 0c 04"), StringBytes("a"), kOptionsEmptyTrackingId,
               HexBytes("00 0d 00")}),
       "InitializeApp a k"},
      {"initializeApp string size beyond message", kInitializeAppChannel,
       HexBytes("0c 02 07 ff ff ff ff 7f 61"), kUndecodable, ""},
      {"initializeApp unknown type byte", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("20")}), kUndecodable, ""},
      {"initializeApp malformed 130 after the arguments", kInitializeAppChannel,
       Concat({HexBytes("0c 03"), StringBytes("a"), kOptions, HexBytes("82 0d 00")}),
       kUndecodable, ""},
      {"initializeApp malformed options", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("81 0c 00")}), kUndecodable, ""},
      {"initializeApp trailing byte", kInitializeAppChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), kOptions, HexBytes("00")}), kUndecodable, ""},
      // initializeCore: the message is not read.
      {"initializeCore null", kInitializeCoreChannel, HexBytes("00"),
       Concat({HexBytes("0c 01 0c 01"), Response("a")}), "InitializeCore"},
      {"initializeCore list", kInitializeCoreChannel, HexBytes("0c 01 03 01 00 00 00"),
       Concat({HexBytes("0c 01 0c 01"), Response("a")}), "InitializeCore"},
      {"initializeCore string", kInitializeCoreChannel, StringBytes("x"),
       Concat({HexBytes("0c 01 0c 01"), Response("a")}), "InitializeCore"},
      {"initializeCore empty message", kInitializeCoreChannel, {},
       Concat({HexBytes("0c 01 0c 01"), Response("a")}), "InitializeCore"},
      {"initializeCore throws", kInitializeCoreChannel, HexBytes("00"), Error("boom"),
       "InitializeCore", Outcome::kThrowStandard},
      {"initializeCore undecodable", kInitializeCoreChannel, HexBytes("05 01 31"), kUndecodable,
       ""},
      // optionsFromResource
      {"optionsFromResource", kOptionsFromResourceChannel, HexBytes("00"),
       Concat({HexBytes("0c 01"), kOptions}), "OptionsFromResource"},
      {"optionsFromResource fails", kOptionsFromResourceChannel, HexBytes("00"),
       Concat({HexBytes("0c 03"), StringBytes("code"), StringBytes("message"),
               HexBytes("03 05 00 00 00")}),
       "OptionsFromResource", Outcome::kFail},
      // setAutomaticDataCollectionEnabled
      {"setAutomaticDataCollectionEnabled", kSetAutomaticDataCollectionEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("01")}), kNullSuccess,
       "SetAutomaticDataCollectionEnabled a 1"},
      {"setAutomaticDataCollectionEnabled enabled null",
       kSetAutomaticDataCollectionEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("00")}), Error(kEnabledNull), ""},
      {"setAutomaticDataCollectionEnabled both null", kSetAutomaticDataCollectionEnabledChannel,
       HexBytes("0c 02 00 00"), Error(kAppNameNull), ""},
      {"setAutomaticDataCollectionEnabled enabled integer",
       kSetAutomaticDataCollectionEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("03 01 00 00 00")}),
       Error("bad variant access"), ""},
      {"setAutomaticDataCollectionEnabled without enabled",
       kSetAutomaticDataCollectionEnabledChannel, Concat({HexBytes("0c 01"), StringBytes("a")}),
       Error("invalid vector subscript"), ""},
      {"setAutomaticDataCollectionEnabled fails", kSetAutomaticDataCollectionEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("02")}),
       Concat({HexBytes("0c 03"), StringBytes("code"), StringBytes("message"),
               HexBytes("03 05 00 00 00")}),
       "SetAutomaticDataCollectionEnabled a 0", Outcome::kFail},
      // setAutomaticResourceManagementEnabled
      {"setAutomaticResourceManagementEnabled", kSetAutomaticResourceManagementEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("b"), HexBytes("02")}), kNullSuccess,
       "SetAutomaticResourceManagementEnabled b 0"},
      {"setAutomaticResourceManagementEnabled enabled null",
       kSetAutomaticResourceManagementEnabledChannel,
       Concat({HexBytes("0c 02"), StringBytes("b"), HexBytes("00")}), Error(kEnabledNull), ""},
      {"setAutomaticResourceManagementEnabled name is a bool",
       kSetAutomaticResourceManagementEnabledChannel, HexBytes("0c 02 01 01"),
       Error("bad variant access"), ""},
      // delete
      {"delete", kDeleteChannel, Concat({HexBytes("0c 01"), StringBytes("a")}), kNullSuccess,
       "Delete a"},
      {"delete extra element ignored", kDeleteChannel,
       Concat({HexBytes("0c 02"), StringBytes("a"), HexBytes("03 01 00 00 00")}), kNullSuccess,
       "Delete a"},
      {"delete empty list", kDeleteChannel, HexBytes("0c 00"), Error("invalid vector subscript"),
       ""},
      {"delete name null", kDeleteChannel, HexBytes("0c 01 00"), Error(kAppNameNull), ""},
      {"delete message is a string", kDeleteChannel, StringBytes("a"),
       Error("bad variant access"), ""},
      {"delete throws", kDeleteChannel, Concat({HexBytes("0c 01"), StringBytes("a")}),
       Error("boom"), "Delete a", Outcome::kThrowStandard},
      {"delete truncated", kDeleteChannel, HexBytes("0c 01 07 05 61"), kUndecodable, ""},
      {"delete deep nesting", kDeleteChannel,
       [] {
         std::vector<uint8_t> bytes;
         // Builds 1000 one-element lists inside each other around a null, 2001 bytes in all. Each
         // level is well formed, so the depth alone is what must make the message undecodable.
         for (int i = 0; i < 1000; ++i) bytes.insert(bytes.end(), {0x0c, 0x01});
         bytes.push_back(0x00);
         return bytes;
       }(),
       kUndecodable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub outlives each case; without this the calls of earlier rows would be compared too.
    api_.calls.clear();
    api_.outcome = c.outcome;
    // Created anew for each row and before the delivery, so the captured text belongs to this
    // request alone.
    ScopedCerrCapture cerr;
    std::optional<std::vector<uint8_t>> reply = messenger_.Deliver(c.channel, c.request);
    // An undecodable message must still be answered: its reply is present but has no bytes. The
    // assertion also guards the dereference below and ends the test at the first request left
    // without a reply.
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(ToHex(*reply), ToHex(c.reply));
    if (std::string(c.call).empty()) {
      EXPECT_TRUE(api_.calls.empty());
    } else {
      EXPECT_EQ(api_.calls, std::vector<std::string>{c.call});
    }
    // In this table an empty reply stands for a decoding failure and nothing else, so the log line
    // is derived from it. Every other row, error envelopes included, must leave std::cerr
    // untouched.
    std::string expected_log =
        c.reply.empty() ? "Unable to decode message on channel " + std::string(c.channel) + "\n"
                        : "";
    EXPECT_EQ(cerr.text(), expected_log);
  }
  // Checked after the loop, so it covers all rows together, including those where the stub reports
  // an error or throws.
  EXPECT_EQ(messenger_.dropped_reply_count(), 0u);
}

const char* const kAllChannels[] = {
    kInitializeAppChannel,
    kInitializeCoreChannel,
    kOptionsFromResourceChannel,
    kSetAutomaticDataCollectionEnabledChannel,
    kSetAutomaticResourceManagementEnabledChannel,
    kDeleteChannel,
};

// The first loop establishes that the handlers were there, since otherwise their absence
// afterwards would prove nothing. Two calls are needed because each interface removes its own
// three channels.
TEST_F(HostApiTest, NullApiRemovesTheHandlers) {
  for (const char* channel : kAllChannels) EXPECT_TRUE(messenger_.HasHandler(channel));
  CairnCoreHostApi::SetUp(&messenger_, nullptr);
  CairnAppHostApi::SetUp(&messenger_, nullptr);
  for (const char* channel : kAllChannels) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(messenger_.HasHandler(channel));
  }
}

// Uses its own messenger instead of the fixture's, where the plain channel names already have
// handlers and the first check would fail.
TEST(HostApiSetUpTest, SuffixIsAppendedAfterADot) {
  InMemoryMessenger messenger;
  RecordingApi api;
  CairnCoreHostApi::SetUp(&messenger, &api, "second");
  CairnAppHostApi::SetUp(&messenger, &api, "second");
  for (const char* channel : kAllChannels) {
    SCOPED_TRACE(channel);
    EXPECT_FALSE(messenger.HasHandler(channel));
    EXPECT_TRUE(messenger.HasHandler(std::string(channel) + ".second"));
  }
  // Deliver returns an optional, and an empty optional never equals a vector, so this also fails
  // when no reply comes.
  EXPECT_EQ(messenger.Deliver(std::string(kDeleteChannel) + ".second",
                              Concat({HexBytes("0c 01"), StringBytes("z")})),
            kNullSuccess);
  EXPECT_EQ(api.calls, std::vector<std::string>{"Delete z"});

  // Removal uses the suffixed names and touches one interface: delete.second disappears while
  // initializeApp.second of the other interface stays.
  CairnAppHostApi::SetUp(&messenger, nullptr, "second");
  EXPECT_FALSE(messenger.HasHandler(std::string(kDeleteChannel) + ".second"));
  EXPECT_TRUE(messenger.HasHandler(std::string(kInitializeAppChannel) + ".second"));
}

}  // namespace
}  // namespace cairn_core_windows
