#include "cairn_core_bridge/pigeon_codec.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cairn_core_bridge/messages.h"

namespace cairn_core_windows {

using flutter::ByteStreamReader;
using flutter::ByteStreamWriter;
using flutter::CustomEncodableValue;
using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

namespace {

// Standard type bytes the records are made of.
constexpr uint8_t kNullType = 0;
constexpr uint8_t kTrueType = 1;
constexpr uint8_t kFalseType = 2;
constexpr uint8_t kStringType = 7;
constexpr uint8_t kListType = 12;
constexpr uint8_t kMapType = 13;

// The record held by `value`, a custom value made by the reader around an empty record, for
// the reader to fill in place: a record of up to 14 strings is then never moved once filled.
// The held object is the custom value's own and not const, so writing to it is sound.
template <typename Record>
Record* HeldRecord(EncodableValue* value) {
  return const_cast<Record*>(std::get_if<CustomEncodableValue>(value)->TryGet<Record>());
}

}  // namespace

// The records are written and read field by field, straight between the stream and the
// record, instead of through an intermediate EncodableList: the bytes are exactly those of
// the field list as a standard value, without copying every string twice.
class PigeonInternalCodecSerializer::RecordIo {
 public:
  explicit RecordIo(const PigeonInternalCodecSerializer& serializer) : serializer_(serializer) {}

  // A record whose texts are all shorter than 254 bytes (one size byte each), the usual case,
  // is written in one step: its exact size is summed first, then the room made once is filled
  // with a cursor held in a register. Otherwise each field is written through the stream.
  void WriteOptions(const CoreCairnOptions& options, ByteStreamWriter* stream) const {
    const std::string* fields[CoreCairnOptions::kFieldCount];
    size_t size = 3 + OptionsFields(options, fields);
    if (size < kTooLong) {
      uint8_t* out = stream->Extend(size);
      PutOptions(fields, out);
      return;
    }
    PutHead(kCoreCairnOptionsType, CoreCairnOptions::kFieldCount, stream->Extend(3));
    for (const std::string* field : fields) WriteNullableString(field, stream);
  }

  void WriteResponse(const CoreInitializeResponse& response, ByteStreamWriter* stream) const {
    const std::string* fields[CoreCairnOptions::kFieldCount];
    const EncodableMap& map = response.extra_values();
    const bool* flag = response.optional_flag();
    uint8_t flag_type = flag == nullptr ? kNullType : (*flag ? kTrueType : kFalseType);
    // Head, name, options, flag and an empty map's two bytes.
    size_t size = 3 + TextSize(&response.name()) + 3 + OptionsFields(response.options(), fields) +
                  1 + 2;
    if (size < kTooLong && map.empty()) {
      uint8_t* out = stream->Extend(size);
      out = PutHead(kCoreInitializeResponseType, CoreInitializeResponse::kFieldCount, out);
      out = PutText(response.name(), out);
      out = PutOptions(fields, out);
      out[0] = flag_type;
      out[1] = kMapType;
      out[2] = 0;
      return;
    }
    PutHead(kCoreInitializeResponseType, CoreInitializeResponse::kFieldCount, stream->Extend(3));
    WriteNullableString(&response.name(), stream);
    WriteOptions(response.options(), stream);
    stream->WriteByte(flag_type);
    stream->WriteByte(kMapType);
    serializer_.WriteSize(map.size(), stream);
    for (const auto& [key, value] : map) {
      serializer_.WriteValue(key, stream);
      serializer_.WriteValue(value, stream);
    }
  }

  // Reads the content of a type-129 value (its type byte already read) into `options`, whose
  // fields are empty and absent. On any mismatch fails the stream and returns false.
  bool ReadOptions(ByteStreamReader* stream, CoreCairnOptions* options) const {
    size_t count = 0;
    if (!EnterList(stream, CoreCairnOptions::kFieldCount, &count)) return false;
    std::string* required[] = {&options->api_key_, &options->app_id_,
                               &options->messaging_sender_id_, &options->project_id_};
    std::string_view text;
    for (std::string* field : required) {
      if (!ReadText(stream, /*nullable=*/false, &text)) break;
      field->assign(text);
    }
    for (std::optional<std::string>& field : options->optional_) {
      if (stream->has_error()) break;
      if (ReadText(stream, /*nullable=*/true, &text)) field.emplace(text);
    }
    SkipExtraElements(stream, count, CoreCairnOptions::kFieldCount);
    stream->LeaveNested();
    return !stream->has_error();
  }

  // Reads the content of a type-130 value (its type byte already read) into `response`, which
  // is empty.
  bool ReadResponse(ByteStreamReader* stream, CoreInitializeResponse* response) const {
    size_t count = 0;
    if (!EnterList(stream, CoreInitializeResponse::kFieldCount, &count)) return false;
    std::string_view name;
    if (ReadText(stream, /*nullable=*/false, &name)) {
      response->name_.assign(name);
      // The options element must be a type-129 value: nothing else holds a CoreCairnOptions.
      if (stream->ReadByte() == kCoreCairnOptionsType && !stream->has_error()) {
        if (stream->EnterNested()) {
          ReadOptions(stream, &response->options_);
          stream->LeaveNested();
        }
      } else {
        stream->SetError();
      }
    }
    // The flag: a bool, or null when absent; one nesting level, as for any value.
    if (!stream->has_error() && stream->EnterNested()) {
      uint8_t type = stream->ReadByte();
      if (type == kTrueType || type == kFalseType) {
        response->optional_flag_ = type == kTrueType;
      } else if (type != kNullType) {
        stream->SetError();
      }
      stream->LeaveNested();
    }
    if (!stream->has_error()) {
      EncodableValue value = serializer_.ReadValue(stream);
      if (auto* map = std::get_if<EncodableMap>(&value)) {
        response->extra_values_ = std::move(*map);
      } else {
        stream->SetError();
      }
    }
    SkipExtraElements(stream, count, CoreInitializeResponse::kFieldCount);
    stream->LeaveNested();
    return !stream->has_error();
  }

 private:
  // What the record writers sum instead of a size when a text needs more than one size byte:
  // larger than any sum of short fields, so the sum stays at least this.
  static constexpr size_t kTooLong = size_t{1} << 40;

  // The bytes of a text field written as a short string (null when absent), or kTooLong.
  static size_t TextSize(const std::string* text) {
    if (text == nullptr) return 1;
    return text->size() < 254 ? 2 + text->size() : kTooLong;
  }

  // Sets `fields` to the options' fields in order (nullptr for an absent one) and returns the
  // bytes of their values written as short strings, or at least kTooLong.
  static size_t OptionsFields(const CoreCairnOptions& options,
                              const std::string* (&fields)[CoreCairnOptions::kFieldCount]) {
    fields[0] = &options.api_key_;
    fields[1] = &options.app_id_;
    fields[2] = &options.messaging_sender_id_;
    fields[3] = &options.project_id_;
    for (size_t i = 0; i < std::size(options.optional_); ++i) {
      fields[4 + i] = options.optional_[i] ? &*options.optional_[i] : nullptr;
    }
    size_t size = 0;
    for (const std::string* field : fields) size += TextSize(field);
    return size;
  }

  // The three bytes before a record's fields: its type, the list type, the field count.
  static uint8_t* PutHead(uint8_t type, size_t fields, uint8_t* out) {
    static_assert(CoreCairnOptions::kFieldCount < 254, "one-byte size");
    out[0] = type;
    out[1] = kListType;
    out[2] = static_cast<uint8_t>(fields);
    return out + 3;
  }

  // Writes a text shorter than 254 bytes as a string value at `out`; returns its end.
  static uint8_t* PutText(const std::string& text, uint8_t* out) {
    out[0] = kStringType;
    out[1] = static_cast<uint8_t>(text.size());
    flutter::CopyShortBytes(out + 2, text.data(), text.size());
    return out + 2 + text.size();
  }

  // Writes the options record, whose texts are all shorter than 254 bytes, at `out`; returns
  // its end.
  static uint8_t* PutOptions(const std::string* const (&fields)[CoreCairnOptions::kFieldCount],
                             uint8_t* out) {
    out = PutHead(kCoreCairnOptionsType, CoreCairnOptions::kFieldCount, out);
    for (const std::string* field : fields) {
      if (field == nullptr) {
        *out++ = kNullType;
      } else {
        out = PutText(*field, out);
      }
    }
    return out;
  }

  void WriteNullableString(const std::string* text, ByteStreamWriter* stream) const {
    if (text == nullptr) {
      stream->WriteByte(kNullType);
    } else {
      serializer_.WriteString(text->data(), text->size(), stream);
    }
  }

  // Reads the list header of a record's content: one nesting level (left by the caller with
  // LeaveNested() when this returns true), the list type byte and a count of at least
  // `fields`.
  bool EnterList(ByteStreamReader* stream, size_t fields, size_t* count) const {
    if (!stream->EnterNested()) return false;
    if (stream->ReadByte() != kListType) {
      stream->SetError();
    } else {
      *count = serializer_.ReadSize(stream);
      if (*count < fields || *count > stream->remaining()) stream->SetError();
    }
    if (stream->has_error()) {
      stream->LeaveNested();
      return false;
    }
    return true;
  }

  // Reads the next value and, when it is a string, sets `text` to its bytes in the message and
  // returns true. Returns false when it is null and `nullable` (the stream stays good), and
  // fails the stream on any other value. A string is one nesting level, as for any value.
  bool ReadText(ByteStreamReader* stream, bool nullable, std::string_view* text) const {
    if (!stream->EnterNested()) return false;
    bool read = false;
    uint8_t type = stream->ReadByte();
    if (type == kStringType && !stream->has_error()) {
      size_t size = serializer_.ReadSize(stream);
      const uint8_t* bytes = stream->Take(size);
      if (bytes != nullptr) {
        *text = std::string_view(reinterpret_cast<const char*>(bytes), size);
        read = true;
      }
    } else if (type != kNullType || !nullable) {
      stream->SetError();
    }
    stream->LeaveNested();
    return read;
  }

  // Elements after a record's fields are read (so the message stays well-formed) and dropped.
  void SkipExtraElements(ByteStreamReader* stream, size_t count, size_t fields) const {
    for (size_t i = fields; i < count && !stream->has_error(); ++i) serializer_.ReadValue(stream);
  }

  const PigeonInternalCodecSerializer& serializer_;
};

const PigeonInternalCodecSerializer& PigeonInternalCodecSerializer::GetInstance() {
  static const PigeonInternalCodecSerializer instance;
  return instance;
}

void PigeonInternalCodecSerializer::WriteValue(const EncodableValue& value,
                                               ByteStreamWriter* stream) const {
  if (const auto* custom = std::get_if<CustomEncodableValue>(&value)) {
    // Responses first: a reply lists one per app, while a request holds one options record
    // (the options inside a response are written with it). A match costs a pointer
    // comparison, a miss a comparison of type names.
    if (const auto* response = custom->TryGet<CoreInitializeResponse>()) {
      RecordIo(*this).WriteResponse(*response, stream);
      return;
    }
    if (const auto* options = custom->TryGet<CoreCairnOptions>()) {
      RecordIo(*this).WriteOptions(*options, stream);
      return;
    }
  }
  flutter::StandardCodecSerializer::WriteValue(value, stream);
}

EncodableValue PigeonInternalCodecSerializer::ReadValueOfType(uint8_t type,
                                                              ByteStreamReader* stream) const {
  switch (type) {
    case kCoreCairnOptionsType: {
      EncodableValue value{CustomEncodableValue(CoreCairnOptions())};
      if (!RecordIo(*this).ReadOptions(stream, HeldRecord<CoreCairnOptions>(&value))) {
        value = EncodableValue();
      }
      return value;
    }
    case kCoreInitializeResponseType: {
      EncodableValue value{CustomEncodableValue(CoreInitializeResponse())};
      if (!RecordIo(*this).ReadResponse(stream, HeldRecord<CoreInitializeResponse>(&value))) {
        value = EncodableValue();
      }
      return value;
    }
    default:
      return flutter::StandardCodecSerializer::ReadValueOfType(type, stream);
  }
}

}  // namespace cairn_core_windows
