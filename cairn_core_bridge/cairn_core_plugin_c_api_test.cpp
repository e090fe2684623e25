// Window test of the exported registration function over the engine stand-in: the scripted Dart
// side talks to the real plugin through the engine's registrar.

#include "cairn_core_bridge/cairn_core_plugin_c_api.h"

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/testing/app_test_support.h"
#include "cairn_core_bridge/host_api.h"
#include "engine_testing.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/hex_bytes.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "library_registry/library_registry.h"
#include "logging/testing/log_capture.h"

namespace cairn_core_windows {
namespace {

using flutter::testing::Concat;
using flutter::testing::HexBytes;
using flutter::testing::StringBytes;
using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::TestBundle;
using ::testing::ElementsAre;

// The transcript's form of bytes: lower-case hex without spaces.
std::string Hex(const std::vector<uint8_t>& bytes) {
  // The hex has to be one unbroken word, because Send makes it the last part of a script line
  // whose parts are separated by spaces.
  std::string text;
  for (char c : flutter::testing::ToHex(bytes)) {
    if (c != ' ') text += c;
  }
  return text;
}

// A script line that sends `bytes` on `channel`.
std::string Send(const char* channel, const std::vector<uint8_t>& bytes) {
  return std::string("send ") + channel + " " + Hex(bytes) + "\n";
}

TEST(CairnCorePluginCApiTest, ServesTheDartSideThroughTheEngineRegistrar) {
  cairn::testing::LogCapture log;
  cairn::testing::AppTestEnvironment environment;
  // Type byte 0x81 (129), a list (0c) of 14 (0e), the strings "k", "i", "s" and "p" (07 01 6b and
  // so on), then ten nulls for the optional fields.
  const std::vector<uint8_t> options =
      HexBytes("81 0c 0e 07 01 6b 07 01 69 07 01 73 07 01 70 00 00 00 00 00 00 00 00 00 00");
  // Type byte 0x82 (130) and a list of four: the name, the same options, null and an empty map (0d
  // 00).
  const std::vector<uint8_t> response =
      Concat({HexBytes("82 0c 04"), StringBytes("a"), options, HexBytes("00 0d 00")});
  TestBundle bundle;
  // The list is asked for before and after the app is created, so the third reply shows that the
  // app stays registered between requests. The last request has no app name to read.
  bundle.WriteScript(
      Send(kInitializeCoreChannel, HexBytes("00")) +
      Send(kInitializeAppChannel, Concat({HexBytes("0c 02"), StringBytes("a"), options})) +
      Send(kInitializeCoreChannel, HexBytes("00")) + Send(kDeleteChannel, HexBytes("0c 00")));
  auto controller = std::make_unique<flutter::FlutterViewController>(
      200, 100, flutter::DartProject(bundle.folder()));
  ASSERT_NE(controller->view(), nullptr);

  CairnCorePluginCApiRegisterWithRegistrar(
      controller->engine()->GetRegistrarForPlugin("CairnCorePluginCApi"));
  CairnCorePluginCApiRegisterWithRegistrar(nullptr);  // Registers nothing.
  // This check has to come before PumpUntil: once the scripted initializeApp is served, the user
  // agent also has the cairn-cpp entries.
  EXPECT_EQ(cairn::UserAgent(), "flutter-cairn-core/3.15.2");

  ASSERT_TRUE(PumpUntil([&] { return bundle.TranscriptLinesStartingWith("reply ").size() == 4; }));
  // Replies are expected in the order of the sends. 0c 01 0c 00 is a success envelope around an
  // empty list; after the creation the inner list has one response, hence 0c 01 0c 01.
  EXPECT_THAT(
      bundle.TranscriptLinesStartingWith("reply "),
      ElementsAre(std::string("reply ") + kInitializeCoreChannel + " 0c010c00",
                  std::string("reply ") + kInitializeAppChannel + " " +
                      Hex(Concat({HexBytes("0c 01"), response})),
                  std::string("reply ") + kInitializeCoreChannel + " " +
                      Hex(Concat({HexBytes("0c 01 0c 01"), response})),
                  std::string("reply ") + kDeleteChannel + " " +
                      Hex(Concat({HexBytes("0c 03"), StringBytes("invalid vector subscript"),
                                  StringBytes("Error"), HexBytes("00")}))));

  // Shutting the engine down destroys the registrar and the plugin; the app stays.
  controller.reset();
  EXPECT_NE(cairn::App::Find("a"), nullptr);
}

}  // namespace
}  // namespace cairn_core_windows
