#include "app/app_options.h"

namespace cairn {

void AppOptions::Assign(std::string* field, const char* value) {
  if (value == nullptr) {
    field->clear();
  } else {
    field->assign(value);  // Up to the first NUL.
  }
}

}  // namespace cairn
