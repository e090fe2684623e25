#ifndef APP_CAIRN_SERVICES_SCHEMA_H_
#define APP_CAIRN_SERVICES_SCHEMA_H_

namespace cairn {

// The text of cairn_services.fbs (namespace cairn.fbs, root type CairnServices), NUL-terminated.
// The build embeds the file itself, so this text and the generated accessors in
// app/cairn_services_generated.h always describe the same layout.
extern const char kCairnServicesSchema[];

}  // namespace cairn

#endif  // APP_CAIRN_SERVICES_SCHEMA_H_
