#include "flutter/standard_codec_serializer.h"

#include <cstring>
#include <optional>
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


}  // namespace

StandardCodecSerializer::StandardCodecSerializer() = default;
StandardCodecSerializer::~StandardCodecSerializer() = default;

const StandardCodecSerializer& StandardCodecSerializer::GetInstance() {
  static const StandardCodecSerializer* instance = new StandardCodecSerializer();
  return *instance;
}

// Reads values front to back and constructs each one directly in its final place: the next
// element of its list, its map entry, or the result. No value is built and then moved, and
// standard values cost no virtual call; only type bytes outside the standard format go to the
// (virtual) ReadValueOfType.
//
// A place is a callable that constructs an EncodableValue from its arguments where the value
// belongs and returns it. On malformed input the reader fails the stream and calls no place
// for the failing value; whatever was placed before is left for the caller to discard.
class StandardCodecSerializer::ValueReader {
 public:
  ValueReader(const StandardCodecSerializer& serializer, ByteStreamReader* stream)
      : serializer_(serializer), stream_(stream) {}

  // Places the result in `*value`: one move per message, or per subclass call.
  struct Assign {
    EncodableValue* value;
    template <typename... Args>
    EncodableValue& operator()(Args&&... args) {
      *value = EncodableValue(std::forward<Args>(args)...);
      return *value;
    }
  };

  // Reads one complete value (type byte and payload) into `place`.
  template <typename Place>
  void ReadValue(Place place) {
    if (!stream_->EnterNested()) return;
    uint8_t type = stream_->ReadByte();
    if (!stream_->has_error() && !ReadStandardPayload(type, place)) {
      EncodableValue value = serializer_.ReadValueOfType(type, stream_);
      if (!stream_->has_error()) place(std::move(value));
    }
    stream_->LeaveNested();
  }

  // Reads the payload of a standard type into `place` and returns true; returns false, reading
  // nothing, for a type byte the standard format leaves free (and the legacy 5).
  template <typename Place>
  bool ReadStandardPayload(uint8_t type, Place& place) {
    switch (type) {
      case kNull:
        place();
        return true;
      case kTrue:
        place(true);
        return true;
      case kFalse:
        place(false);
        return true;
      case kInt32: {
        int32_t number = stream_->ReadInt32();
        if (!stream_->has_error()) place(number);
        return true;
      }
      case kInt64: {
        int64_t number = stream_->ReadInt64();
        if (!stream_->has_error()) place(number);
        return true;
      }
      case kFloat64: {
        stream_->ReadAlignment(8);
        double number = stream_->ReadDouble();
        if (!stream_->has_error()) place(number);
        return true;
      }
      case kString: {
        size_t size = serializer_.ReadSize(stream_);
        const uint8_t* bytes = stream_->Take(size);
        if (bytes != nullptr) {
          place(std::in_place_type<std::string>, reinterpret_cast<const char*>(bytes), size);
        }
        return true;
      }
      case kUInt8List: {
        size_t size = serializer_.ReadSize(stream_);
        const uint8_t* bytes = stream_->Take(size);
        if (bytes != nullptr) place(std::in_place_type<std::vector<uint8_t>>, bytes, bytes + size);
        return true;
      }
      case kInt32List:
        ReadNumberList<int32_t>(place);
        return true;
      case kInt64List:
        ReadNumberList<int64_t>(place);
        return true;
      case kFloat64List:
        ReadNumberList<double>(place);
        return true;
      case kFloat32List:
        ReadNumberList<float>(place);
        return true;
      case kList: {
        size_t count = serializer_.ReadSize(stream_);
        // Every element takes at least one byte.
        if (stream_->has_error() || count > stream_->remaining()) {
          stream_->SetError();
          return true;
        }
        auto& list = *std::get_if<EncodableList>(&place(std::in_place_type<EncodableList>));
        ReadListElements(count, &list);
        return true;
      }
      case kMap: {
        size_t count = serializer_.ReadSize(stream_);
        // Every entry takes at least two bytes.
        if (stream_->has_error() || count > stream_->remaining() / 2) {
          stream_->SetError();
          return true;
        }
        auto& map = *std::get_if<EncodableMap>(&place(std::in_place_type<EncodableMap>));
        ReadMapEntries(count, &map);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // Places a list's next element.
  struct Append {
    EncodableList* list;
    template <typename... Args>
    EncodableValue& operator()(Args&&... args) {
      return list->emplace_back(std::forward<Args>(args)...);
    }
  };

  // Places a map key, to be moved into its entry once its value's type is known.
  struct Key {
    std::optional<EncodableValue>* key;
    template <typename... Args>
    EncodableValue& operator()(Args&&... args) {
      return key->emplace(std::forward<Args>(args)...);
    }
  };

  // Places a value in the map under `key`. Keys written from a map arrive in its order, so the
  // end is almost always the right place and the hint makes the insert one comparison. A
  // repeated key keeps its last value, as the Dart side's decoder does.
  struct Entry {
    EncodableMap* map;
    EncodableValue* key;
    template <typename... Args>
    EncodableValue& operator()(Args&&... args) {
      size_t size_before = map->size();
      // Moves from `key` and `args` only when it inserts.
      auto entry = map->try_emplace(map->end(), std::move(*key), std::forward<Args>(args)...);
      if (map->size() == size_before) entry->second = EncodableValue(std::forward<Args>(args)...);
      return entry->second;
    }
  };

  void ReadListElements(size_t count, EncodableList* list) {
    list->reserve(count);
    for (size_t i = 0; i < count && !stream_->has_error(); ++i) ReadValue(Append{list});
  }

  void ReadMapEntries(size_t count, EncodableMap* map) {
    for (size_t i = 0; i < count && !stream_->has_error(); ++i) {
      std::optional<EncodableValue> key;
      ReadValue(Key{&key});
      if (stream_->has_error()) break;
      ReadValue(Entry{map, &*key});
    }
  }

  // Reads the count and `count` fixed-size numbers, aligned to their size. The count is checked
  // against the bytes left before anything is allocated.
  template <typename T, typename Place>
  void ReadNumberList(Place& place) {
    size_t count = serializer_.ReadSize(stream_);
    stream_->ReadAlignment(sizeof(T));
    if (stream_->has_error() || count > stream_->remaining() / sizeof(T)) {
      stream_->SetError();
      return;
    }
    auto& list = *std::get_if<std::vector<T>>(&place(std::in_place_type<std::vector<T>>, count));
    stream_->ReadBytes(reinterpret_cast<uint8_t*>(list.data()), count * sizeof(T));
  }

  const StandardCodecSerializer& serializer_;
  ByteStreamReader* stream_;
};

EncodableValue StandardCodecSerializer::ReadValue(ByteStreamReader* stream) const {
  // One named result, so that it is returned without a copy or a move.
  EncodableValue value;
  ValueReader(*this, stream).ReadValue(ValueReader::Assign{&value});
  if (stream->has_error()) value = EncodableValue();
  return value;
}

EncodableValue StandardCodecSerializer::ReadValueOfType(uint8_t type,
                                                        ByteStreamReader* stream) const {
  EncodableValue value;
  ValueReader::Assign place{&value};
  if (!ValueReader(*this, stream).ReadStandardPayload(type, place)) stream->SetError();
  if (stream->has_error()) value = EncodableValue();
  return value;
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

// The fast path of lists and maps, where most elements are plain values (null, bools, numbers,
// strings of fewer than 254 bytes): they are written with a cursor held in registers and
// checked against the end of the room the stream has made, instead of one Extend per piece.
// The bytes are exactly those WriteStandardValue writes. A value that is not plain, or does not
// fit the room left, is refused (nothing written) and goes the general way: Store() hands the
// position to the stream first, Load() takes it back after.
class StandardCodecSerializer::PlainValueWriter {
 public:
  explicit PlainValueWriter(ByteStreamWriter* stream) : stream_(stream) { Load(); }

  // The most bytes TryWrite may write for `value`; 1, the least any value takes, for a value
  // it refuses. Summed over a list's elements, it makes room for them all in one step.
  static size_t BytesAtMost(const EncodableValue& value) {
    switch (value.index()) {
      case 2:  // int32_t
        return 5;
      case 3:  // int64_t
        return 9;
      case 4:  // double, with at most 7 bytes of padding
        return 16;
      case 5: {
        size_t size = std::get_if<std::string>(&value)->size();
        return size < kTwoByteSizeMarker ? 2 + size : 1;
      }
      default:
        return 1;
    }
  }

  // Writes `value` and returns true when it is plain and fits; else writes nothing.
  bool TryWrite(const EncodableValue& value) {
    size_t room = static_cast<size_t>(end_ - out_);
    switch (value.index()) {
      case 0:  // null
        if (room < 1) return false;
        *out_++ = kNull;
        return true;
      case 1:  // bool
        if (room < 1) return false;
        *out_++ = *std::get_if<bool>(&value) ? kTrue : kFalse;
        return true;
      case 2:  // int32_t
        if (room < 5) return false;
        out_[0] = kInt32;
        std::memcpy(out_ + 1, std::get_if<int32_t>(&value), 4);
        out_ += 5;
        return true;
      case 3:  // int64_t
        if (room < 9) return false;
        out_[0] = kInt64;
        std::memcpy(out_ + 1, std::get_if<int64_t>(&value), 8);
        out_ += 9;
        return true;
      case 4: {  // double, its payload aligned to 8 from the message's first byte
        size_t padding = (0 - static_cast<size_t>(out_ + 1 - message_)) & 7;
        if (room < 9 + padding) return false;
        out_[0] = kFloat64;
        std::memset(out_ + 1, 0, padding);
        std::memcpy(out_ + 1 + padding, std::get_if<double>(&value), 8);
        out_ += 9 + padding;
        return true;
      }
      case 5: {  // std::string
        const auto& string = *std::get_if<std::string>(&value);
        size_t size = string.size();
        if (size >= kTwoByteSizeMarker || room < 2 + size) return false;
        out_[0] = kString;
        out_[1] = static_cast<uint8_t>(size);
        CopyShortBytes(out_ + 2, string.data(), size);
        out_ += 2 + size;
        return true;
      }
      default:
        return false;
    }
  }

  // Hands the position to the stream, before anything else writes to it.
  void Store() { stream_->Commit(out_); }
  // Takes the position back after another writer wrote.
  void Load() {
    message_ = stream_->message_begin();
    out_ = stream_->room_begin();
    end_ = stream_->room_end();
  }

 private:
  ByteStreamWriter* stream_;
  const uint8_t* message_;
  uint8_t* out_;
  const uint8_t* end_;
};

void StandardCodecSerializer::WriteListElements(const EncodableList& list,
                                                ByteStreamWriter* stream) const {
  // Room for all of them at once, instead of growing (and copying) the message step by step.
  size_t bytes = 0;
  for (const EncodableValue& element : list) bytes += PlainValueWriter::BytesAtMost(element);
  stream->Reserve(bytes);
  PlainValueWriter plain(stream);
  for (const EncodableValue& element : list) {
    if (plain.TryWrite(element)) continue;
    plain.Store();
    WriteElement(element, stream);
    plain.Load();
  }
  plain.Store();
}

void StandardCodecSerializer::WriteMapEntries(const EncodableMap& map,
                                              ByteStreamWriter* stream) const {
  // Every entry takes at least two bytes. (Summing what the entries need, as for a list, costs
  // a second walk through the tree, more than the growth steps it saves.)
  stream->Reserve(2 * map.size());
  PlainValueWriter plain(stream);
  for (const auto& [key, element] : map) {
    for (const EncodableValue* value : {&key, &element}) {
      if (plain.TryWrite(*value)) continue;
      plain.Store();
      WriteElement(*value, stream);
      plain.Load();
    }
  }
  plain.Store();
}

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
      WriteListElements(list, stream);
      break;
    }
    case 11: {
      const auto& map = *std::get_if<EncodableMap>(&value);
      stream->WriteByte(kMap);
      WriteSize(map.size(), stream);
      WriteMapEntries(map, stream);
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
