#ifndef APP_JSON_CONFIG_H_
#define APP_JSON_CONFIG_H_

#include <cstddef>
#include <cstdint>

#include "app/app_options.h"

namespace cairn {

// ParseJsonConfig
//
// Reads a JSON configuration in the layout of cairn_services.fbs and maps it onto `options`:
//   project_info.cairn_url        -> database_url
//   project_info.project_number   -> messaging_sender_id
//   project_info.storage_bucket   -> storage_bucket
//   project_info.project_id       -> project_id
// and, from the first client whose client_info.android_client_info has a package_name:
//   that package_name             -> package_name
//   first api_key[].current_key   -> api_key
//   client_info.mobilesdk_app_id  -> app_id
//   services.analytics_service.analytics_property.tracking_id -> tracking_id
// Only values present in the JSON are written (up to their first NUL); other fields of `options`
// keep what they held. Keys the schema does not declare are skipped wherever they occur.
//
// Afterwards one Warning "<label> not set in the Cairn config." is logged for each of
// database_url, storage_bucket, project_id, api_key and app_id that is still empty.
//
// On success returns `options`. Returns nullptr, after logging an Error that says why, when the
// text is not valid JSON for the schema, the produced buffer fails verification, or
// project_info or a usable client is missing; fields mapped before the failure stay written.
//
// `text` must be NUL-terminated; `options` must not be null. Keeps no state; any thread.
AppOptions* ParseJsonConfig(const char* text, AppOptions* options);

// ApplyCairnServicesBuffer
//
// The second half of ParseJsonConfig: verifies `size` bytes at `buffer` as a CairnServices
// flatbuffer (depth 64, at most 1000000 tables, alignment enforced, no file identifier) and maps
// it as described above, with the same log lines and result. A buffer that fails verification
// is never read: Error "Failed to parse Cairn config: integrity check failed. ..." and nullptr.
// `buffer` must be aligned to 8 bytes.
AppOptions* ApplyCairnServicesBuffer(const uint8_t* buffer, size_t size, AppOptions* options);

}  // namespace cairn

#endif  // APP_JSON_CONFIG_H_
