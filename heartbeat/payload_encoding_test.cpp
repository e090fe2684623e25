#include "heartbeat/payload_encoding.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace cairn {
namespace heartbeat {
namespace {

constexpr char kExampleJson[] =
    "{\"heartbeats\":[{\"agent\":\"cairn-cpp/12.7.0 cairn-cpp-arch/x86_64 "
    "cairn-cpp-buildsrc/github_action_built cairn-cpp-os/windows cairn-cpp-stl/MD "
    "flutter-cairn-core/3.15.2\",\"dates\":[\"2026-12-12\",\"2026-12-13\"]}],\"version\":\"2\"}";

// An independent decoder for the checks below (unpadded URL-safe base64 only).
std::vector<uint8_t> DecodeBase64Url(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string::npos) << "unexpected character " << c;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return bytes;
}

std::string EncodeBase64Url(const std::vector<uint8_t>& bytes) {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  uint32_t bits = 0;
  int count = 0;
  for (const uint8_t byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text += alphabet[(bits >> count) & 0x3F];
    }
  }
  if (count > 0) text += alphabet[(bits << (6 - count)) & 0x3F];
  return text;
}

// `payload` with `extra` appended to its bytes, encoded again.
std::string WithBytesAfter(const std::string& payload, const std::vector<uint8_t>& extra) {
  std::vector<uint8_t> bytes = DecodeBase64Url(payload);
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  return EncodeBase64Url(bytes);
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Checks the gzip member byte by byte and returns the text its deflate stream holds.
std::string CheckMemberAndInflate(const std::vector<uint8_t>& member) {
  const std::vector<uint8_t> header = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xFF};
  if (member.size() < 18) {
    ADD_FAILURE() << "member too short";
    return std::string();
  }
  EXPECT_EQ(std::vector<uint8_t>(member.begin(), member.begin() + 10), header);

  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  stream.next_in = const_cast<Bytef*>(member.data() + 10);
  stream.avail_in = static_cast<uInt>(member.size() - 10);
  std::string text(1 << 16, '\0');
  stream.next_out = reinterpret_cast<Bytef*>(&text[0]);
  stream.avail_out = static_cast<uInt>(text.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  text.resize(stream.total_out);
  // Exactly the 8-byte trailer follows the deflate stream.
  EXPECT_EQ(stream.avail_in, 8u);
  inflateEnd(&stream);

  const uint8_t* trailer = member.data() + member.size() - 8;
  const uLong crc =
      crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), text.size());
  EXPECT_EQ(LittleEndian32(trailer), static_cast<uint32_t>(crc));
  EXPECT_EQ(LittleEndian32(trailer + 4), static_cast<uint32_t>(text.size()));
  return text;
}

std::string PseudoRandomText(size_t length) {
  std::string text(length, '\0');
  uint32_t state = 2463534242u;
  for (char& c : text) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  return text;
}

TEST(PayloadEncodingTest, ExampleDecodesToTheExactDocument) {
  const std::string payload = CompressAndEncode(kExampleJson);
  ASSERT_FALSE(payload.empty());
  EXPECT_LE(payload.size(), kMaxPayloadLength);
  EXPECT_EQ(payload.find('='), std::string::npos);
  EXPECT_EQ(CheckMemberAndInflate(DecodeBase64Url(payload)), kExampleJson);

  std::string decoded;
  ASSERT_TRUE(DecodePayload(payload, &decoded));
  EXPECT_EQ(decoded, kExampleJson);
}

TEST(PayloadEncodingTest, TextsOfEveryPaddingLength) {
  // Member lengths covering all three base64 remainders, and binary content.
  for (size_t length = 0; length < 6; ++length) {
    const std::string text = PseudoRandomText(length) + std::string(length, '\0');
    SCOPED_TRACE(length);
    const std::string payload = CompressAndEncode(text);
    ASSERT_FALSE(payload.empty());
    EXPECT_NE(payload.size() % 4, 1u);
    EXPECT_EQ(payload.find('='), std::string::npos);
    EXPECT_EQ(CheckMemberAndInflate(DecodeBase64Url(payload)), text);
  }
}

TEST(PayloadEncodingTest, PayloadsOverTheLimitAreDropped) {
  // Incompressible text: the encoding grows with the input and crosses 1024 characters.
  EXPECT_FALSE(CompressAndEncode(PseudoRandomText(700)).empty());
  EXPECT_TRUE(CompressAndEncode(PseudoRandomText(800)).empty());
  // Each more byte of such text adds one byte to the member, so the encoded lengths step
  // through every length base64 can give, 1024 included: that one is kept, the next is not.
  bool crossed = false;
  size_t longest_kept = 0;
  for (size_t length = 700; length <= 800; ++length) {
    SCOPED_TRACE(length);
    const std::string payload = CompressAndEncode(PseudoRandomText(length));
    if (payload.empty()) {
      crossed = true;
      continue;
    }
    EXPECT_FALSE(crossed) << "a longer text was encoded after a shorter one was dropped";
    EXPECT_LE(payload.size(), kMaxPayloadLength);
    longest_kept = payload.size();
  }
  EXPECT_EQ(longest_kept, kMaxPayloadLength);
  // Compressible text far longer than the limit still fits.
  EXPECT_FALSE(CompressAndEncode(std::string(100000, 'a')).empty());
}

TEST(PayloadEncodingTest, DecodeRejectsMalformedPayloads) {
  const std::string good = CompressAndEncode(kExampleJson);
  const std::string cases[] = {
      "",                               // nothing
      "a",                              // impossible base64 length
      "ab+/",                           // not the URL-safe alphabet
      "aGVsbG8gd29ybGQ",                // base64 of a text, not gzip
      good.substr(0, good.size() - 8),  // trailer cut
      good.substr(0, good.size() / 2),  // stream cut
      WithBytesAfter(good, {0x78, 0x79, 0x7a}),   // bytes after the compressed stream
      WithBytesAfter(good, DecodeBase64Url(good)),  // a second member after the first
  };
  std::string decoded;
  ASSERT_TRUE(DecodePayload(WithBytesAfter(good, {}), &decoded));  // the helper keeps it whole
  ASSERT_EQ(decoded, kExampleJson);
  for (const std::string& payload : cases) {
    SCOPED_TRACE(payload);
    std::string text = "untouched";
    EXPECT_FALSE(DecodePayload(payload, &text));
    EXPECT_EQ(text, "untouched");
  }
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
