#ifndef APP_APP_OPTIONS_H_
#define APP_APP_OPTIONS_H_

#include <string>

namespace cairn {

// AppOptions
//
// The identifiers that configure one app: eight UTF-8 text fields, each empty when unset.
// `app_id`, `api_key` and `project_id` are required before an app can be created; missing ones
// are completed from the default JSON configuration (default_options.h).
//
// Each setter copies its argument up to the first NUL byte; nullptr clears the field. Each
// getter returns a NUL-terminated view that stays valid until the field is set again or the
// record is destroyed.
//
// A plain value: copied into each app. Not synchronised; one thread at a time.
class AppOptions {
 public:
  AppOptions() = default;

  const char* package_name() const { return package_name_.c_str(); }
  void set_package_name(const char* value) { Assign(&package_name_, value); }

  const char* api_key() const { return api_key_.c_str(); }
  void set_api_key(const char* value) { Assign(&api_key_, value); }

  const char* app_id() const { return app_id_.c_str(); }
  void set_app_id(const char* value) { Assign(&app_id_, value); }

  const char* database_url() const { return database_url_.c_str(); }
  void set_database_url(const char* value) { Assign(&database_url_, value); }

  const char* tracking_id() const { return tracking_id_.c_str(); }
  void set_tracking_id(const char* value) { Assign(&tracking_id_, value); }

  const char* messaging_sender_id() const { return messaging_sender_id_.c_str(); }
  void set_messaging_sender_id(const char* value) { Assign(&messaging_sender_id_, value); }

  const char* storage_bucket() const { return storage_bucket_.c_str(); }
  void set_storage_bucket(const char* value) { Assign(&storage_bucket_, value); }

  const char* project_id() const { return project_id_.c_str(); }
  void set_project_id(const char* value) { Assign(&project_id_, value); }

 private:
  static void Assign(std::string* field, const char* value);

  std::string package_name_;
  std::string api_key_;
  std::string app_id_;
  std::string database_url_;
  std::string tracking_id_;
  std::string messaging_sender_id_;
  std::string storage_bucket_;
  std::string project_id_;
};

}  // namespace cairn

#endif  // APP_APP_OPTIONS_H_
