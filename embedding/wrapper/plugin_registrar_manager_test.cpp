// Window tests of PluginRegistrarManager and PluginRegistrarWindows over a running engine.

#include "flutter/plugin_registrar_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "flutter/flutter_view_controller.h"
#include "flutter/plugin_registrar_windows.h"

namespace flutter {
namespace {

using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::TestBundle;

// A plugin that answers on its channel and, when destroyed, records it and clears its handler
// through the registrar's messenger (which must still be usable then).
class EchoPlugin : public Plugin {
 public:
  // Registers the handler for the plugin's whole life. The lambda captures nothing, so answering a
  // message never touches the plugin object; `destroyed` is borrowed and must outlive the plugin.
  EchoPlugin(PluginRegistrarWindows* registrar, std::string channel,
             std::vector<std::string>* destroyed)
      : registrar_(registrar), channel_(std::move(channel)), destroyed_(destroyed) {
    registrar_->messenger()->SetMessageHandler(
        channel_, [](const uint8_t* message, size_t size, BinaryReply reply) {
          // Echoes the payload unchanged, so the script's `send orvane.test/b 02` shows up in the
          // transcript as `reply orvane.test/b 02`.
          reply(message, size);
        });
  }
  ~EchoPlugin() override {
    registrar_->messenger()->SetMessageHandler(channel_, nullptr);
    destroyed_->push_back(channel_);
  }

 private:
  // Not owned: the registrar owns the plugin through AddPlugin, so this points back at the owner.
  PluginRegistrarWindows* registrar_;
  std::string channel_;
  std::vector<std::string>* destroyed_;
};

TEST(PluginRegistrarManagerTest, OneRegistrarPerHandleDestroyedWithItsPluginsAtShutdown) {
  TestBundle bundle;
  // One single-byte message per channel, a before b; the wait further down relies on that order.
  bundle.WriteScript("send orvane.test/a 01\nsend orvane.test/b 02\n");
  auto controller =
      std::make_unique<FlutterViewController>(200, 100, DartProject(bundle.folder()));
  ASSERT_NE(controller->view(), nullptr);
  PluginRegistrarManager* manager = PluginRegistrarManager::GetInstance();
  // A null handle gives no registrar, rather than an object wrapping null.
  EXPECT_EQ(manager->GetRegistrar<PluginRegistrarWindows>(nullptr), nullptr);

  FlutterDesktopPluginRegistrarRef handle_a = controller->engine()->GetRegistrarForPlugin("A");
  FlutterDesktopPluginRegistrarRef handle_b = controller->engine()->GetRegistrarForPlugin("B");
  auto* registrar_a = manager->GetRegistrar<PluginRegistrarWindows>(handle_a);
  auto* registrar_b = manager->GetRegistrar<PluginRegistrarWindows>(handle_b);
  ASSERT_NE(registrar_a, nullptr);
  // Asking again with the same handle must find the existing object, since plugins keep raw
  // pointers to it.
  EXPECT_EQ(manager->GetRegistrar<PluginRegistrarWindows>(handle_a), registrar_a);
  EXPECT_NE(registrar_b, registrar_a);
  EXPECT_EQ(registrar_a->registrar(), handle_a);

  std::vector<std::string> destroyed;
  registrar_a->AddPlugin(std::make_unique<EchoPlugin>(registrar_a, "orvane.test/a", &destroyed));
  registrar_b->AddPlugin(std::make_unique<EchoPlugin>(registrar_b, "orvane.test/b", &destroyed));
  // Waits for b, the later send in the script, so a's reply can then be checked without a wait of
  // its own.
  ASSERT_TRUE(PumpUntil([&] { return bundle.TranscriptHas("reply orvane.test/b 02"); }));
  EXPECT_TRUE(bundle.TranscriptHas("reply orvane.test/a 01"));
  EXPECT_TRUE(destroyed.empty());

  // Destroying the controller must take both registrars and their plugins with it before reset()
  // returns, as the list is checked straight after.
  controller.reset();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"orvane.test/a", "orvane.test/b"}));

  // A new engine's registrar, even at a reused address, gets a fresh object.
  controller = std::make_unique<FlutterViewController>(200, 100, DartProject(bundle.folder()));
  FlutterDesktopPluginRegistrarRef handle_c = controller->engine()->GetRegistrarForPlugin("A");
  auto* registrar_c = manager->GetRegistrar<PluginRegistrarWindows>(handle_c);
  ASSERT_NE(registrar_c, nullptr);
  EXPECT_EQ(registrar_c->registrar(), handle_c);
  // The script sends nothing on this channel, so this plugin only serves to show its destruction.
  registrar_c->AddPlugin(std::make_unique<EchoPlugin>(registrar_c, "orvane.test/c", &destroyed));
  controller.reset();
  // The list still holds a and b from the first engine, so only its last entry is compared.
  EXPECT_EQ(destroyed.back(), "orvane.test/c");
}

}  // namespace
}  // namespace flutter
