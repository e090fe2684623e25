// Window test of the stand-in plugin libraries of the plugin list: each registers its channel
// with the registrar it is given, answers with its name, reports its registration on request,
// and is destroyed with the engine.

#include <flutter_windows.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "flutter/dart_project.h"
#include "flutter/flutter_view_controller.h"
#include "standin_plugin_table.h"

namespace {

using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::TestBundle;

// The standard-codec string `text` in the transcript's hex form (texts below 254 bytes).
std::string StringHex(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex = "07";
  const unsigned size = static_cast<unsigned>(text.size());
  hex += kDigits[size >> 4];
  hex += kDigits[size & 15];
  for (unsigned char c : text) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

TEST(StandinPluginsTest, EachPluginAnswersOnItsChannelWithItsName) {
  const auto& cases = kStandinPlugins;
  TestBundle bundle;
  // Each plugin reports what it was registered with into the transcript; registration runs in
  // the main thread's single-threaded apartment, as in the host.
  wchar_t transcript[MAX_PATH];
  ASSERT_NE(GetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", transcript, MAX_PATH), 0u);
  SetEnvironmentVariableW(L"STANDIN_PLUGIN_REPORT", transcript);
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  std::string script;
  for (const auto& c : cases) script += std::string("send orvane.standin/") + c.name + " 00\n";
  bundle.WriteScript(script);
  auto controller = std::make_unique<flutter::FlutterViewController>(
      200, 100, flutter::DartProject(bundle.folder()));
  ASSERT_NE(controller->view(), nullptr);
  for (const auto& c : cases) {
    c.register_function(controller->engine()->GetRegistrarForPlugin(c.registrar));
  }
  const std::string last = std::string("orvane.standin/") + std::end(cases)[-1].name;
  ASSERT_TRUE(PumpUntil(
      [&] { return !bundle.TranscriptLinesStartingWith("reply " + last + " ").empty(); }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(bundle.TranscriptHas(std::string("reply orvane.standin/") + c.name + " " +
                                     StringHex(c.name)));
  }
  std::vector<std::string> reports;
  for (const auto& c : cases) {
    reports.push_back(std::string("plugin ") + c.name + " registrar " + c.registrar +
                      " apartment main-sta");
  }
  EXPECT_EQ(bundle.TranscriptLinesStartingWith("plugin "), reports);
  // The plugins die with their registrars; nothing of them may run after the engine is gone.
  controller.reset();
  SetEnvironmentVariableW(L"STANDIN_PLUGIN_REPORT", nullptr);
  CoUninitialize();
}

}  // namespace
