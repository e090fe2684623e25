/*
 * Joins paths as plain text, without touching the disk or collapsing ".." parts.
 */
#include "paths.h"

namespace orvane_engine {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool IsAbsolutePath(const std::wstring& path) {
  if (!path.empty() && IsSeparator(path[0])) return true;
  return path.size() >= 2 && path[1] == L':';
}

std::wstring ResolveAgainst(const std::wstring& folder, const std::wstring& path) {
  if (path.empty() || IsAbsolutePath(path)) return path;
  // A separator after an empty folder would turn the relative "data" into the rooted "\data".
  if (folder.empty()) return path;
  return IsSeparator(folder.back()) ? folder + path : folder + L"\\" + path;
}

}  // namespace orvane_engine
