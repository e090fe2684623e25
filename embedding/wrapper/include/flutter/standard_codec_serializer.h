#ifndef EMBEDDING_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
#define EMBEDDING_WRAPPER_STANDARD_CODEC_SERIALIZER_H_

#include <cstddef>
#include <cstdint>

#include "flutter/byte_streams.h"
#include "flutter/encodable_value.h"

namespace flutter {

// StandardCodecSerializer
//
// Writes and reads single values in the standard message codec's byte format (type bytes 0 to
// 14). A subclass adds custom types by overriding WriteValue and ReadValueOfType for its own
// type bytes (128 and up) and deferring every other value to this class; nested values are
// read with ReadValue and written with (the virtual) WriteValue, so custom values may appear
// at any depth.
//
// Reading never throws and never reads past the message: malformed input (a truncated value,
// a size larger than the bytes left, nesting deeper than ByteStreamReader::kMaxDepth, the
// legacy type 5, a type byte nobody handles) puts the reader in its error state and yields a
// null value. A subclass reports malformed custom content the same way, with
// ByteStreamReader::SetError(). ReadValueOfType is called (virtually) only for the type bytes
// the standard format leaves free (and the legacy 5); standard values at any depth are read
// by this class directly, straight into their place in the enclosing list or map.
//
// Writing: a custom value this class does not know is written as null. WriteValue is called
// (virtually) for the message's value and for every list, map and custom value inside it;
// plain values inside lists and maps (null, bool, numbers, strings, typed lists) are written
// by this class directly, since a subclass extends only the custom types.
//
// Instances are immutable and may be shared between threads.
class StandardCodecSerializer {
 public:
  virtual ~StandardCodecSerializer();

  StandardCodecSerializer(const StandardCodecSerializer&) = delete;
  StandardCodecSerializer& operator=(const StandardCodecSerializer&) = delete;

  // The process-wide instance of the base serializer; made on first use, never destroyed.
  static const StandardCodecSerializer& GetInstance();

  // Reads one complete value (type byte and payload). On malformed input returns null with
  // the reader in its error state.
  EncodableValue ReadValue(ByteStreamReader* stream) const;

  // Writes one complete value (type byte and payload).
  virtual void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;

 protected:
  StandardCodecSerializer();

 private:
  // Writes a list or map element: through WriteValue when a subclass may claim it, else
  // directly.
  void WriteElement(const EncodableValue& element, ByteStreamWriter* stream) const;
  // Writes any value in the standard format (a custom value as null).
  void WriteStandardValue(const EncodableValue& value, ByteStreamWriter* stream) const;
  // Write a list's elements and a map's entries: plain ones through a cursor of their own
  // (PlainValueWriter), the others through WriteElement.
  void WriteListElements(const EncodableList& list, ByteStreamWriter* stream) const;
  void WriteMapEntries(const EncodableMap& map, ByteStreamWriter* stream) const;

  // Writes plain values straight into the room the stream has made.
  class PlainValueWriter;

  // Reads values straight into the lists and maps that hold them.
  class ValueReader;

  // Size prefixes: a size below kTwoByteSizeMarker is that one byte; otherwise the marker byte
  // is followed by 2 bytes (up to 0xFFFF) or, after kFourByteSizeMarker, by 4.
  static constexpr uint8_t kTwoByteSizeMarker = 254;
  static constexpr uint8_t kFourByteSizeMarker = 255;

 protected:
  // Reads the payload of a value whose type byte `type` was just read. Called by this class
  // only for type bytes outside the standard format, which the base refuses; the base also
  // reads the standard ones, for a subclass that defers to it.
  virtual EncodableValue ReadValueOfType(uint8_t type, ByteStreamReader* stream) const;

  // Reads a size prefix (one byte below 254; 254 then 2 bytes; 255 then 4 bytes).
  size_t ReadSize(ByteStreamReader* stream) const;

  // Writes a size prefix. REQUIRES: size <= 0xFFFFFFFF.
  void WriteSize(size_t size, ByteStreamWriter* stream) const;

  // Writes a complete string value (type byte, size prefix, bytes): the one string writer, for
  // subclasses that write their records' text fields straight from their own members.
  // REQUIRES: size <= 0xFFFFFFFF.
  void WriteString(const char* text, size_t size, ByteStreamWriter* stream) const;
};

// Inline: every string, list and map starts with one, and most are one byte.
inline size_t StandardCodecSerializer::ReadSize(ByteStreamReader* stream) const {
  uint8_t byte = stream->ReadByte();
  if (byte < kTwoByteSizeMarker) return byte;
  if (byte == kTwoByteSizeMarker) {
    uint8_t bytes[2] = {0, 0};
    stream->ReadBytes(bytes, 2);
    return static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8);
  }
  uint8_t bytes[4] = {0, 0, 0, 0};
  stream->ReadBytes(bytes, 4);
  return static_cast<size_t>(bytes[0]) | (static_cast<size_t>(bytes[1]) << 8) |
         (static_cast<size_t>(bytes[2]) << 16) | (static_cast<size_t>(bytes[3]) << 24);
}

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_STANDARD_CODEC_SERIALIZER_H_
