#ifndef CAIRN_CORE_BRIDGE_MESSAGES_H_
#define CAIRN_CORE_BRIDGE_MESSAGES_H_

// The values that travel on the Cairn Core host API channels: the two records with custom
// type codes (CoreCairnOptions, 129; CoreInitializeResponse, 130), FlutterError and ErrorOr.
// Plain values: copyable, movable, not thread-safe.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "flutter/encodable_value.h"

namespace cairn_core_windows {

// FlutterError
//
// An error answered on a channel: the error envelope [code, message, details].
class FlutterError {
 public:
  explicit FlutterError(std::string code) : code_(std::move(code)) {}
  FlutterError(std::string code, std::string message)
      : code_(std::move(code)), message_(std::move(message)) {}
  FlutterError(std::string code, std::string message, flutter::EncodableValue details)
      : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {}

  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  // Null when there are none.
  const flutter::EncodableValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  flutter::EncodableValue details_;
};

// ErrorOr
//
// The outcome of a host API operation: either a T or a FlutterError, never both, never
// neither.
template <typename T>
class ErrorOr {
 public:
  ErrorOr(const T& value) : value_(value) {}
  ErrorOr(T&& value) : value_(std::move(value)) {}
  ErrorOr(const FlutterError& error) : value_(error) {}
  ErrorOr(FlutterError&& error) : value_(std::move(error)) {}

  bool has_error() const { return std::holds_alternative<FlutterError>(value_); }
  // REQUIRES: !has_error().
  const T& value() const { return *std::get_if<T>(&value_); }
  T& value() { return *std::get_if<T>(&value_); }
  // REQUIRES: has_error().
  const FlutterError& error() const { return *std::get_if<FlutterError>(&value_); }

 private:
  std::variant<T, FlutterError> value_;
};

// CoreCairnOptions (custom type 129)
//
// Four required strings (possibly empty) and ten optional strings. An optional field is
// absent or holds a string; an empty string counts as present. On the wire the record is the
// list of its 14 fields in the order below, an absent field as null.
//
//   0 api_key  1 app_id  2 messaging_sender_id  3 project_id  4 extra_option_4
//   5 database_url  6 storage_bucket  7 extra_option_7  8 tracking_id  9 extra_option_9
//   10 extra_option_10  11 extra_option_11  12 extra_option_12  13 extra_option_13
//
// Optional getters return nullptr when the field is absent; the pointer stays valid until the
// field is set again. Optional setters take a pointer (nullptr makes the field absent) or a
// string (makes it present).
class CoreCairnOptions {
 public:
  // Number of fields, and so of list elements on the wire.
  static constexpr size_t kFieldCount = 14;

  // Every optional field absent.
  CoreCairnOptions(std::string_view api_key, std::string_view app_id,
                   std::string_view messaging_sender_id, std::string_view project_id);

  const std::string& api_key() const { return api_key_; }
  void set_api_key(std::string_view value) { api_key_ = value; }
  const std::string& app_id() const { return app_id_; }
  void set_app_id(std::string_view value) { app_id_ = value; }
  const std::string& messaging_sender_id() const { return messaging_sender_id_; }
  void set_messaging_sender_id(std::string_view value) { messaging_sender_id_ = value; }
  const std::string& project_id() const { return project_id_; }
  void set_project_id(std::string_view value) { project_id_ = value; }

#define CAIRN_CORE_OPTIONAL_FIELD(name, position)                          \
  const std::string* name() const { return Get(position); }                \
  void set_##name(const std::string_view* value) { Set(position, value); } \
  void set_##name(std::string_view value) { Set(position, &value); }

  CAIRN_CORE_OPTIONAL_FIELD(extra_option_4, 4)
  CAIRN_CORE_OPTIONAL_FIELD(database_url, 5)
  CAIRN_CORE_OPTIONAL_FIELD(storage_bucket, 6)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_7, 7)
  CAIRN_CORE_OPTIONAL_FIELD(tracking_id, 8)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_9, 9)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_10, 10)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_11, 11)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_12, 12)
  CAIRN_CORE_OPTIONAL_FIELD(extra_option_13, 13)
#undef CAIRN_CORE_OPTIONAL_FIELD

  // The 14 fields in position order; an absent field as null.
  flutter::EncodableList ToEncodableList() const;

  // Builds the record from a field list: elements 0 to 3 strings, 4 to 13 null (absent) or
  // strings. Elements after the 14th are ignored. Returns std::nullopt when the list is
  // shorter or an element has another kind.
  static std::optional<CoreCairnOptions> FromEncodableList(const flutter::EncodableList& list);

  friend bool operator==(const CoreCairnOptions& a, const CoreCairnOptions& b);
  friend bool operator!=(const CoreCairnOptions& a, const CoreCairnOptions& b) { return !(a == b); }

 private:
  // The serializer reads the fields in place, into a record made empty (alone or inside an
  // empty response).
  friend class PigeonInternalCodecSerializer;
  friend class CoreInitializeResponse;
  CoreCairnOptions() = default;

  const std::string* Get(size_t position) const;
  void Set(size_t position, const std::string_view* value);

  std::string api_key_;
  std::string app_id_;
  std::string messaging_sender_id_;
  std::string project_id_;
  std::optional<std::string> optional_[10];  // Positions 4 to 13.
};

// CoreInitializeResponse (custom type 130)
//
// Describes one initialised app. On the wire: [name, options (a type-129 value),
// optional_flag (bool, or null when absent), extra_values (map)]. The response owns its
// options record exclusively: copying a response copies the record, moving it moves it.
class CoreInitializeResponse {
 public:
  static constexpr size_t kFieldCount = 4;

  // optional_flag absent.
  CoreInitializeResponse(std::string_view name, CoreCairnOptions options,
                         flutter::EncodableMap extra_values);
  CoreInitializeResponse(std::string_view name, CoreCairnOptions options, const bool* optional_flag,
                         flutter::EncodableMap extra_values);

  const std::string& name() const { return name_; }
  void set_name(std::string_view value) { name_ = value; }

  const CoreCairnOptions& options() const { return options_; }
  void set_options(CoreCairnOptions value) { options_ = std::move(value); }

  // nullptr when absent.
  const bool* optional_flag() const { return optional_flag_ ? &*optional_flag_ : nullptr; }
  void set_optional_flag(const bool* value) {
    optional_flag_ = value ? std::optional<bool>(*value) : std::nullopt;
  }
  void set_optional_flag(bool value) { optional_flag_ = value; }

  const flutter::EncodableMap& extra_values() const { return extra_values_; }
  void set_extra_values(flutter::EncodableMap value) { extra_values_ = std::move(value); }

  // [name, custom value holding a copy of the options, flag or null, copy of the map].
  flutter::EncodableList ToEncodableList() const;

  // Element 0 a string, 1 a custom value holding a CoreCairnOptions, 2 null or a bool, 3 a
  // map; elements after the 4th are ignored. Returns std::nullopt otherwise.
  static std::optional<CoreInitializeResponse> FromEncodableList(
      const flutter::EncodableList& list);

 private:
  // The serializer reads the fields in place, into a record made empty.
  friend class PigeonInternalCodecSerializer;
  CoreInitializeResponse() = default;

  std::string name_;
  CoreCairnOptions options_;
  std::optional<bool> optional_flag_;
  flutter::EncodableMap extra_values_;
};

}  // namespace cairn_core_windows

#endif  // CAIRN_CORE_BRIDGE_MESSAGES_H_
