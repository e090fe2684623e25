#ifndef EMBEDDING_ENGINE_PATHS_H_
#define EMBEDDING_ENGINE_PATHS_H_

#include <string>

namespace orvane_engine {

// True when `path` does not depend on a current folder's position: it starts with a drive
// ("C:"), or with a separator ("\", "/", which also covers "\\server\share").
bool IsAbsolutePath(const std::wstring& path);

// `path` unchanged when it is absolute or empty; otherwise `folder` + "\" + `path`.
std::wstring ResolveAgainst(const std::wstring& folder, const std::wstring& path);

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_PATHS_H_
