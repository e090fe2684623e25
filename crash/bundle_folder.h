#ifndef CRASH_BUNDLE_FOLDER_H_
#define CRASH_BUNDLE_FOLDER_H_

#include <string>

// The folder of this process's executable, which is the bundle's (the host and its crash
// handler lie side by side), without a trailing separator; "." when the system cannot name it.
std::wstring BundleFolder();

// `path` as the platform's native text, and back (both UTF-16 on Windows: no conversion), and
// as UTF-8 (platform/text_conversion).
std::u16string NativeOf(const std::wstring& path);
std::wstring WideOf(const std::u16string& path);
std::string Utf8Of(const std::wstring& path);

#endif  // CRASH_BUNDLE_FOLDER_H_
