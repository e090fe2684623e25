/*
 * Checks the value semantics of AppOptions through a table of accessor pairs, so that one loop
 * runs the same steps on all eight fields. Each round starts from a fresh record, sets one field,
 * looks at the others, then copies, changes and clears.
 */
#include "app/app_options.h"

#include <gtest/gtest.h>

#include <string>

namespace cairn {
namespace {

struct FieldAccess {
  const char* name;
  const char* (AppOptions::*get)() const;
  void (AppOptions::*set)(const char*);
};

// A new field needs a row here, or neither its own storage nor its effect on the others is
// checked.
const FieldAccess kFields[] = {
    {"package_name", &AppOptions::package_name, &AppOptions::set_package_name},
    {"api_key", &AppOptions::api_key, &AppOptions::set_api_key},
    {"app_id", &AppOptions::app_id, &AppOptions::set_app_id},
    {"database_url", &AppOptions::database_url, &AppOptions::set_database_url},
    {"tracking_id", &AppOptions::tracking_id, &AppOptions::set_tracking_id},
    {"messaging_sender_id", &AppOptions::messaging_sender_id, &AppOptions::set_messaging_sender_id},
    {"storage_bucket", &AppOptions::storage_bucket, &AppOptions::set_storage_bucket},
    {"project_id", &AppOptions::project_id, &AppOptions::set_project_id},
};

// Each field is its own storage: setting one leaves the seven others empty, the value is cut at
// its first NUL, copies are independent, and nullptr clears.
TEST(AppOptionsTest, FieldsAreIndependentCopiedValues) {
  for (const FieldAccess& field : kFields) {
    SCOPED_TRACE(field.name);
    AppOptions options;
    EXPECT_STREQ((options.*field.get)(), "");

    // The setter gets only a pointer, so the copy ends at the embedded NUL: five bytes stay and
    // "hidden" is dropped.
    const char value[] = "caf\xC3\xA9\0hidden";
    (options.*field.set)(value);
    EXPECT_EQ(std::string((options.*field.get)()), "caf\xC3\xA9");
    for (const FieldAccess& other : kFields) {
      if (&other == &field) continue;
      EXPECT_STREQ((options.*other.get)(), "") << other.name;
    }

    AppOptions copy = options;
    (options.*field.set)("changed");
    EXPECT_EQ(std::string((copy.*field.get)()), "caf\xC3\xA9");

    (options.*field.set)(nullptr);
    EXPECT_STREQ((options.*field.get)(), "");
  }
}

}  // namespace
}  // namespace cairn
