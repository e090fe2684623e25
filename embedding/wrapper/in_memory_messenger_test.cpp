/*
 * Checks a messenger that needs no engine: Deliver plays the incoming side and returns the
 * handler's reply, while Send just records what goes out. The cases cover replies that are
 * missing, empty, repeated or late, and a handler that changes its own registration.
 */
#include "flutter/in_memory_messenger.h"

#include <vector>

#include "gtest/gtest.h"

namespace flutter {
namespace testing {
namespace {

const std::vector<uint8_t> kMessage = {1, 2, 3};

TEST(InMemoryMessengerTest, NoHandlerGivesNoReply) {
  InMemoryMessenger messenger;
  EXPECT_FALSE(messenger.HasHandler("c"));
  EXPECT_EQ(messenger.Deliver("c", kMessage), std::nullopt);
}

TEST(InMemoryMessengerTest, TellsNoReplyFromEmptyReply) {
  InMemoryMessenger messenger;
  messenger.SetMessageHandler("silent", [](const uint8_t*, size_t, BinaryReply) {});
  messenger.SetMessageHandler("empty",
                              [](const uint8_t*, size_t, BinaryReply reply) { reply(nullptr, 0); });
  // No reply comes back as nullopt, while an empty reply is a present vector of size zero;
  // comparing sizes alone would not tell them apart.
  EXPECT_EQ(messenger.Deliver("silent", kMessage), std::nullopt);
  EXPECT_EQ(messenger.Deliver("empty", kMessage), std::vector<uint8_t>());
}

TEST(InMemoryMessengerTest, KeepsOnlyTheFirstReply) {
  InMemoryMessenger messenger;
  BinaryReply saved;
  std::vector<uint8_t> seen;
  messenger.SetMessageHandler("c", [&](const uint8_t* message, size_t size, BinaryReply reply) {
    seen.assign(message, message + size);
    const uint8_t first = 7;
    const uint8_t second = 8;
    reply(&first, 1);
    reply(&second, 1);
    // The copy shares its state with the reply used during delivery, so it can still be called,
    // and counted, after Deliver returns.
    saved = reply;
  });
  EXPECT_EQ(messenger.Deliver("c", kMessage), std::vector<uint8_t>{7});
  EXPECT_EQ(seen, kMessage);
  EXPECT_EQ(messenger.dropped_reply_count(), 1u);
  // A reply after delivery ended is dropped too.
  saved(nullptr, 0);
  EXPECT_EQ(messenger.dropped_reply_count(), 2u);
}

TEST(InMemoryMessengerTest, HandlerMayRemoveItselfWhileRunning) {
  InMemoryMessenger messenger;
  messenger.SetMessageHandler("c", [&](const uint8_t*, size_t, BinaryReply reply) {
    // Erases the map entry of the handler now running. Deliver runs a copy, so the captured
    // messenger reference stays usable and the reply below still arrives.
    messenger.SetMessageHandler("c", nullptr);
    const uint8_t byte = 1;
    reply(&byte, 1);
  });
  EXPECT_EQ(messenger.Deliver("c", kMessage), std::vector<uint8_t>{1});
  EXPECT_FALSE(messenger.HasHandler("c"));
}

TEST(InMemoryMessengerTest, RecordsSentMessages) {
  InMemoryMessenger messenger;
  messenger.Send("a", kMessage.data(), kMessage.size());
  // A null pointer with size 0 is an empty message. Unlike the first call, this one passes a
  // reply, and the record must keep that difference.
  messenger.Send("b", nullptr, 0, [](const uint8_t*, size_t) {});
  ASSERT_EQ(messenger.sent_messages().size(), 2u);
  EXPECT_EQ(messenger.sent_messages()[0].channel, "a");
  EXPECT_EQ(messenger.sent_messages()[0].message, kMessage);
  EXPECT_FALSE(messenger.sent_messages()[0].reply);
  EXPECT_TRUE(messenger.sent_messages()[1].message.empty());
  EXPECT_TRUE(messenger.sent_messages()[1].reply);
}

}  // namespace
}  // namespace testing
}  // namespace flutter
