/*
 * Checks a message channel that uses the standard codec by pushing raw bytes through an in-memory
 * messenger and comparing the bytes that come back. Incoming messages pass from Deliver through
 * the codec to the fixture's handler, whose reply is encoded on the way out. Outgoing ones are
 * read from the messenger's list of sent messages.
 */
#include "flutter/basic_message_channel.h"

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "flutter/hex_bytes.h"
#include "flutter/in_memory_messenger.h"
#include "flutter/standard_message_codec.h"
#include "flutter/scoped_cerr_capture.h"
#include "gtest/gtest.h"

namespace flutter {
namespace {

using testing::HexBytes;
using testing::InMemoryMessenger;
using testing::ToHex;

constexpr char kChannel[] = "test.channel";

using flutter::testing::ScopedCerrCapture;

class MessageChannelTest : public ::testing::Test {
 protected:
  MessageChannelTest() : channel_(&messenger_, kChannel, &StandardMessageCodec::GetInstance()) {
    // Echoes every message back inside a one-element list and remembers it.
    channel_.SetMessageHandler(
        [this](const EncodableValue& message, const MessageReply<EncodableValue>& reply) {
          received_.push_back(message);
          reply(EncodableValue(EncodableList{message}));
        });
  }

  // Declared before channel_, which is constructed with its address and must be destroyed first.
  InMemoryMessenger messenger_;
  BasicMessageChannel<EncodableValue> channel_;
  std::vector<EncodableValue> received_;
};

TEST_F(MessageChannelTest, DecodesMessageAndEncodesReply) {
  // 07 marks a string, 02 is its length and 61 62 are "ab". The echo puts 0c 01, a list of one
  // element, in front of the same bytes.
  EXPECT_EQ(messenger_.Deliver(kChannel, HexBytes("07 02 61 62")), HexBytes("0c 01 07 02 61 62"));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0], EncodableValue("ab"));
}

TEST_F(MessageChannelTest, EmptyMessageReachesHandlerAsNull) {
  // No bytes at all decode as null, so the echo is a list (0c) of one (01) null (00).
  EXPECT_EQ(messenger_.Deliver(kChannel, {}), HexBytes("0c 01 00"));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_TRUE(received_[0].IsNull());
}

TEST_F(MessageChannelTest, UndecodableMessageIsAnsweredEmptyAndReported) {
  ScopedCerrCapture cerr;
  // A single 00 is a valid null; the surplus second byte is what makes this message undecodable.
  std::optional<std::vector<uint8_t>> reply = messenger_.Deliver(kChannel, HexBytes("00 00"));
  // An empty reply still counts as an answer, unlike the nullopt that Deliver gives for a channel
  // without a handler.
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->empty());
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(cerr.text(), "Unable to decode message on channel test.channel\n");
}

TEST_F(MessageChannelTest, EmptyHandlerRemovesTheChannelHandler) {
  ASSERT_TRUE(messenger_.HasHandler(kChannel));
  channel_.SetMessageHandler(nullptr);
  EXPECT_FALSE(messenger_.HasHandler(kChannel));
  EXPECT_EQ(messenger_.Deliver(kChannel, HexBytes("00")), std::nullopt);
}

TEST_F(MessageChannelTest, HandlerOutlivesTheChannelObject) {
  {
    BasicMessageChannel<EncodableValue> other(&messenger_, "other",
                                              &StandardMessageCodec::GetInstance());
    other.SetMessageHandler([](const EncodableValue&, const MessageReply<EncodableValue>& reply) {
      reply(EncodableValue(true));
    });
  }
  // The messenger keeps the registered handler, so it still answers after `other` is gone; 01
  // encodes true.
  EXPECT_EQ(messenger_.Deliver("other", HexBytes("00")), HexBytes("01"));
}

TEST_F(MessageChannelTest, SendEncodesWithTheCodec) {
  channel_.Send(EncodableValue(EncodableList{EncodableValue(1)}));
  ASSERT_EQ(messenger_.sent_messages().size(), 1u);
  EXPECT_EQ(messenger_.sent_messages()[0].channel, kChannel);
  // The integer 1 travels as an int32: tag 03, then four bytes with the lowest first.
  EXPECT_EQ(ToHex(messenger_.sent_messages()[0].message), "0c 01 03 01 00 00 00");
}

}  // namespace
}  // namespace flutter
