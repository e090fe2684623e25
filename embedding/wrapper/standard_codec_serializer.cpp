#include "flutter/standard_codec_serializer.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace flutter {
namespace {

// Type bytes of the standard codec.
enum : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,  // Legacy; refused.
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Size prefixes: a size below kTwoByteSizeMarker is that one byte; otherwise the marker byte
// is followed by 2 bytes (up to 0xFFFF) or, after kFourByteSizeMarker, by 4.
constexpr uint8_t kTwoByteSizeMarker = 254;
constexpr uint8_t kFourByteSizeMarker = 255;

// Reads `count` fixed-size numbers, aligned to their size, into a vector. The count is checked
// against the bytes left before anything is allocated.
template <typename T>
std::vector<T> ReadNumberList(size_t count, ByteStreamReader* stream) {
  stream->ReadAlignment(sizeof(T));
  if (stream->has_error() || count > stream->remaining() / sizeof(T)) {
    stream->SetError();
    return {};
  }
  std::vector<T> list(count);
  stream->ReadBytes(reinterpret_cast<uint8_t*>(list.data()), count * sizeof(T));
  return list;
}

}  // namespace

StandardCodecSerializer::StandardCodecSerializer() = default;
StandardCodecSerializer::~StandardCodecSerializer() = default;

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static const StandardCodecSerializer* instance = new StandardCodecSerializer();
  return *instance;
}

EncodableValue StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  if (!stream->EnterNested()) return EncodableValue();
  uint8_t type = stream->ReadByte();
  // One named result, so that it is returned without a copy or a move.
  EncodableValue value = stream->has_error() ? EncodableValue() : ReadValueOfType(type, stream);
  stream->LeaveNested();
  if (stream->has_error()) value = EncodableValue();
  return value;
}

EncodableValue StandardCodecSerializer::ReadValueOfType(uint8_t type,
                                                        ByteStreamReader* stream) const {
  switch (type) {
    case kNull:
      return EncodableValue();
    case kTrue:
      return EncodableValue(true);
    case kFalse:
      return EncodableValue(false);
    case kInt32:
      return EncodableValue(stream->ReadInt32());
    case kInt64:
      return EncodableValue(stream->ReadInt64());
    case kFloat64:
      stream->ReadAlignment(8);
      return EncodableValue(stream->ReadDouble());
    case kString: {
      size_t size = ReadSize(stream);
      const uint8_t* bytes = stream->Take(size);
      if (bytes == nullptr) return EncodableValue();
      return EncodableValue(std::in_place_type<std::string>, reinterpret_cast<const char*>(bytes),
                            size);
    }
    case kUInt8List: {
      size_t size = ReadSize(stream);
      const uint8_t* bytes = stream->Take(size);
      if (bytes == nullptr) return EncodableValue();
      return EncodableValue(std::in_place_type<std::vector<uint8_t>>, bytes, bytes + size);
    }
    case kInt32List:
      return EncodableValue(ReadNumberList<int32_t>(ReadSize(stream), stream));
    case kInt64List:
      return EncodableValue(ReadNumberList<int64_t>(ReadSize(stream), stream));
    case kFloat64List:
      return EncodableValue(ReadNumberList<double>(ReadSize(stream), stream));
    case kFloat32List:
      return EncodableValue(ReadNumberList<float>(ReadSize(stream), stream));
    case kList: {
      size_t count = ReadSize(stream);
      // Every element takes at least one byte.
      if (stream->has_error() || count > stream->remaining()) {
        stream->SetError();
        return EncodableValue();
      }
      EncodableList list;
      list.reserve(count);
      for (size_t i = 0; i < count && !stream->has_error(); ++i) {
        list.push_back(ReadValue(stream));
      }
      return EncodableValue(std::move(list));
    }
    case kMap: {
      size_t count = ReadSize(stream);
      // Every entry takes at least two bytes.
      if (stream->has_error() || count > stream->remaining() / 2) {
        stream->SetError();
        return EncodableValue();
      }
      EncodableMap map;
      for (size_t i = 0; i < count && !stream->has_error(); ++i) {
        EncodableValue key = ReadValue(stream);
        EncodableValue value = ReadValue(stream);
        // A repeated key keeps its last value, as the Dart side's decoder does.
        map.insert_or_assign(std::move(key), std::move(value));
      }
      return EncodableValue(std::move(map));
    }
    case kLargeInt:
    default:
      stream->SetError();
      return EncodableValue();
  }
}

size_t StandardCodecSerializer::ReadSize(ByteStreamReader* stream) const {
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

void StandardCodecSerializer::WriteSize(size_t size, ByteStreamWriter* stream) const {
  if (size < kTwoByteSizeMarker) {
    stream->WriteByte(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    uint8_t bytes[3] = {kTwoByteSizeMarker, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    stream->WriteBytes(bytes, 3);
  } else {
    uint8_t bytes[5] = {kFourByteSizeMarker, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                        static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
    stream->WriteBytes(bytes, 5);
  }
}

void StandardCodecSerializer::WriteString(const char* text, size_t size,
                                          ByteStreamWriter* stream) const {
  if (size < kTwoByteSizeMarker) {
    // The common short string: type byte, one size byte and the text in one step.
    uint8_t* destination = stream->Extend(2 + size);
    destination[0] = kString;
    destination[1] = static_cast<uint8_t>(size);
    if (size != 0) std::memcpy(destination + 2, text, size);
    return;
  }
  stream->WriteByte(kString);
  WriteSize(size, stream);
  stream->WriteBytes(reinterpret_cast<const uint8_t*>(text), size);
}

namespace {

// The variant indices WriteValue switches on.
using Variant = EncodableValue::super;
static_assert(std::is_same_v<std::variant_alternative_t<4, Variant>, double>);
static_assert(std::is_same_v<std::variant_alternative_t<10, Variant>, EncodableList>);
static_assert(std::is_same_v<std::variant_alternative_t<12, Variant>, CustomEncodableValue>);
static_assert(std::is_same_v<std::variant_alternative_t<13, Variant>, std::vector<float>>);
static_assert(std::variant_size_v<Variant> == 14);

template <typename T>
void WriteNumberList(const std::vector<T>& list, ByteStreamWriter* stream) {
  stream->WriteAlignment(sizeof(T));
  stream->WriteBytes(reinterpret_cast<const uint8_t*>(list.data()), list.size() * sizeof(T));
}

}  // namespace

void StandardCodecSerializer::WriteValue(const EncodableValue& value,
                                         ByteStreamWriter* stream) const {
  WriteStandardValue(value, stream);
}

void StandardCodecSerializer::WriteElement(const EncodableValue& element,
                                           ByteStreamWriter* stream) const {
  // Only values a subclass may claim (custom values, and the containers that may hold them)
  // go through the virtual WriteValue; plain values are written here directly.
  switch (element.index()) {
    case 10:  // EncodableList
    case 11:  // EncodableMap
    case 12:  // CustomEncodableValue
      WriteValue(element, stream);
      break;
    default:
      WriteStandardValue(element, stream);
  }
}

void StandardCodecSerializer::WriteStandardValue(const EncodableValue& value,
                                                 ByteStreamWriter* stream) const {
  switch (value.index()) {
    case 0:  // null
      stream->WriteByte(kNull);
      break;
    case 1:  // bool
      stream->WriteByte(*std::get_if<bool>(&value) ? kTrue : kFalse);
      break;
    case 2:  // int32_t
      stream->WriteByte(kInt32);
      stream->WriteInt32(*std::get_if<int32_t>(&value));
      break;
    case 3:  // int64_t
      stream->WriteByte(kInt64);
      stream->WriteInt64(*std::get_if<int64_t>(&value));
      break;
    case 4:  // double
      stream->WriteByte(kFloat64);
      stream->WriteAlignment(8);
      stream->WriteDouble(*std::get_if<double>(&value));
      break;
    case 5: {  // std::string
      const auto& string = *std::get_if<std::string>(&value);
      WriteString(string.data(), string.size(), stream);
      break;
    }
    case 6: {  // bytes
      const auto& bytes = *std::get_if<std::vector<uint8_t>>(&value);
      stream->WriteByte(kUInt8List);
      WriteSize(bytes.size(), stream);
      stream->WriteBytes(bytes.data(), bytes.size());
      break;
    }
    case 7: {
      const auto& list = *std::get_if<std::vector<int32_t>>(&value);
      stream->WriteByte(kInt32List);
      WriteSize(list.size(), stream);
      WriteNumberList(list, stream);
      break;
    }
    case 8: {
      const auto& list = *std::get_if<std::vector<int64_t>>(&value);
      stream->WriteByte(kInt64List);
      WriteSize(list.size(), stream);
      WriteNumberList(list, stream);
      break;
    }
    case 9: {
      const auto& list = *std::get_if<std::vector<double>>(&value);
      stream->WriteByte(kFloat64List);
      WriteSize(list.size(), stream);
      WriteNumberList(list, stream);
      break;
    }
    case 10: {
      const auto& list = *std::get_if<EncodableList>(&value);
      stream->WriteByte(kList);
      WriteSize(list.size(), stream);
      for (const EncodableValue& element : list) WriteElement(element, stream);
      break;
    }
    case 11: {
      const auto& map = *std::get_if<EncodableMap>(&value);
      stream->WriteByte(kMap);
      WriteSize(map.size(), stream);
      for (const auto& [key, element] : map) {
        WriteElement(key, stream);
        WriteElement(element, stream);
      }
      break;
    }
    case 12:  // A custom value no subclass handled.
      stream->WriteByte(kNull);
      break;
    case 13: {
      const auto& list = *std::get_if<std::vector<float>>(&value);
      stream->WriteByte(kFloat32List);
      WriteSize(list.size(), stream);
      WriteNumberList(list, stream);
      break;
    }
  }
}

}  // namespace flutter
