// Window tests of BinaryMessengerImpl over a running engine whose script plays the Dart side.

#include "flutter/binary_messenger_impl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "flutter/flutter_view_controller.h"

namespace flutter {
namespace {

using orvane_engine_testing::PumpPostedMessages;
using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::TestBundle;

// Runs a view controller on a bundle whose script sends messages as the Dart side, then judges the
// outcome by the transcript lines and by what the C++ callbacks saw.
class BinaryMessengerImplTest : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    // The script must be in the bundle's folder before the controller is created from that folder.
    bundle_.WriteScript(script);
    controller_ = std::make_unique<FlutterViewController>(200, 100, DartProject(bundle_.folder()));
    ASSERT_NE(controller_->view(), nullptr);
  }

  // Valid only while controller_ exists, so a test that resets the controller must not use it
  // afterwards.
  BinaryMessenger* messenger() { return controller_->engine()->messenger(); }

  std::vector<std::string> Replies() const { return bundle_.TranscriptLinesStartingWith("reply "); }

  // Declared before controller_ so that it is destroyed after it and outlasts the running engine.
  TestBundle bundle_;
  std::unique_ptr<FlutterViewController> controller_;
};

TEST_F(BinaryMessengerImplTest, HandlersGetTheScriptsMessagesAndTheFirstReplyOnly) {
  // The handlers are registered after Start, so the test relies on these messages not being
  // delivered until it pumps. A "-" stands for an empty message.
  Start(
      "send orvane.test/twice 0a0b\n"
      "send orvane.test/cleared -\n"
      "send orvane.test/twice -\n");
  std::vector<std::vector<uint8_t>> received;
  messenger()->SetMessageHandler(
      "orvane.test/twice", [&](const uint8_t* message, size_t size, BinaryReply reply) {
        received.emplace_back(message, message + size);
        const uint8_t first[] = {0x01};
        const uint8_t second[] = {0x02};
        reply(first, 1);
        // Ignored because the first reply has already set the shared flag; the transcript
        // therefore shows 01 for both messages and no 02.
        reply(second, 1);
      });
  messenger()->SetMessageHandler("orvane.test/cleared",
                                 [&](const uint8_t*, size_t, BinaryReply reply) {
                                   ADD_FAILURE() << "a cleared handler ran";
                                   reply(nullptr, 0);
                                 });
  // Clearing removes the handler, yet the script's message still gets an empty answer, seen below
  // as "reply orvane.test/cleared -".
  messenger()->SetMessageHandler("orvane.test/cleared", nullptr);

  ASSERT_TRUE(PumpUntil([&] { return Replies().size() == 3; }));
  // Pumps once more after the third reply, so that a surplus one would reach the transcript before
  // the comparison.
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(Replies(), (std::vector<std::string>{"reply orvane.test/twice 01",
                                                 "reply orvane.test/cleared -",
                                                 "reply orvane.test/twice 01"}));
  EXPECT_EQ(received, (std::vector<std::vector<uint8_t>>{{0x0a, 0x0b}, {}}));
}

TEST_F(BinaryMessengerImplTest, AReplyKeptPastTheEngineIsDroppedSafely) {
  Start("send orvane.test/kept 01\n");
  BinaryReply kept;
  // Copies the reply out and returns without answering, which leaves the message pending when the
  // engine shuts down.
  messenger()->SetMessageHandler("orvane.test/kept",
                                 [&](const uint8_t*, size_t, BinaryReply reply) { kept = reply; });
  ASSERT_TRUE(PumpUntil([&] { return static_cast<bool>(kept); }));

  controller_.reset();  // the engine shuts down; the reply still holds the messenger
  const uint8_t late[] = {0x02};
  // The messenger object is still there but no longer available, so the reply returns before
  // sending and no "reply" line appears.
  kept(late, 1);
  kept = nullptr;  // releases the last reference
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_TRUE(Replies().empty());
}

TEST_F(BinaryMessengerImplTest, SendsToTheDartSideWithAReplyRunOnce) {
  Start("");
  int replies = 0;
  // Starts at a value other than the expected 0, so the check below proves that the callback
  // stored the size.
  size_t reply_size = 99;
  const uint8_t message[] = {0x07, 0x01, 0x41};
  messenger()->Send("orvane.test/to_dart", message, sizeof message,
                    [&](const uint8_t*, size_t size) {
                      ++replies;
                      reply_size = size;
                    });
  // Without a callback this takes the plain send path; a null pointer with size 0 is a valid empty
  // message.
  messenger()->Send("orvane.test/no_reply", nullptr, 0);
  ASSERT_TRUE(PumpUntil([&] { return replies > 0; }));
  // The wait above ends at the first reply; this gives a second run of the callback the chance to
  // show up in the count.
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(replies, 1);
  EXPECT_EQ(reply_size, 0u);
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("message "),
            (std::vector<std::string>{"message orvane.test/to_dart 070141",
                                      "message orvane.test/no_reply -"}));
}

}  // namespace
}  // namespace flutter
