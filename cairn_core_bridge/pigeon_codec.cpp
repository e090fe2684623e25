#include "cairn_core_bridge/pigeon_codec.h"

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

  void WriteOptions(const CoreCairnOptions& options, ByteStreamWriter* stream) const {
    static_assert(CoreCairnOptions::kFieldCount < 254, "one-byte size");
    uint8_t* head = stream->Extend(3);
    head[0] = kCoreCairnOptionsType;
    head[1] = kListType;
    head[2] = CoreCairnOptions::kFieldCount;
    WriteString(options.api_key(), stream);
    WriteString(options.app_id(), stream);
    WriteString(options.messaging_sender_id(), stream);
    WriteString(options.project_id(), stream);
    const std::string* optional_fields[] = {options.extra_option_4(),  options.database_url(),
                                            options.storage_bucket(),  options.extra_option_7(),
                                            options.tracking_id(),     options.extra_option_9(),
                                            options.extra_option_10(), options.extra_option_11(),
                                            options.extra_option_12(), options.extra_option_13()};
    for (const std::string* field : optional_fields) {
      if (field == nullptr) {
        stream->WriteByte(kNullType);
      } else {
        WriteString(*field, stream);
      }
    }
  }

  void WriteResponse(const CoreInitializeResponse& response, ByteStreamWriter* stream) const {
    uint8_t* head = stream->Extend(3);
    head[0] = kCoreInitializeResponseType;
    head[1] = kListType;
    head[2] = CoreInitializeResponse::kFieldCount;
    WriteString(response.name(), stream);
    WriteOptions(response.options(), stream);
    const bool* flag = response.optional_flag();
    stream->WriteByte(flag == nullptr ? kNullType : (*flag ? kTrueType : kFalseType));
    const EncodableMap& map = response.extra_values();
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
  void WriteString(const std::string& text, ByteStreamWriter* stream) const {
    serializer_.WriteString(text.data(), text.size(), stream);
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
    if (const auto* options = custom->TryGet<CoreCairnOptions>()) {
      RecordIo(*this).WriteOptions(*options, stream);
      return;
    }
    if (const auto* response = custom->TryGet<CoreInitializeResponse>()) {
      RecordIo(*this).WriteResponse(*response, stream);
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
