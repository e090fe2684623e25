#ifndef EMBEDDING_WRAPPER_DART_PROJECT_H_
#define EMBEDDING_WRAPPER_DART_PROJECT_H_

#include <string>
#include <utility>
#include <vector>

namespace flutter {

// DartProject
//
// What an engine runs: the application bundle's three paths, formed from one folder, and the
// Dart entry-point arguments (UTF-8). Relative paths are resolved by the engine against the
// executable's folder, not the working folder.
//
//   flutter::DartProject project(L"data");
//   project.set_dart_entrypoint_arguments({"--verbose"});
//
// A plain value: copyable, no threads of its own.
class DartProject {
 public:
  // `path` is the bundle's data folder: assets in `path`\flutter_assets, ICU data in
  // `path`\icudtl.dat, the compiled Dart code in `path`\app.so.
  explicit DartProject(const std::wstring& path)
      : assets_path_(path + L"\\flutter_assets"),
        icu_data_path_(path + L"\\icudtl.dat"),
        aot_library_path_(path + L"\\app.so") {}

  void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
    dart_entrypoint_arguments_ = std::move(arguments);
  }
  const std::vector<std::string>& dart_entrypoint_arguments() const {
    return dart_entrypoint_arguments_;
  }

  const std::wstring& assets_path() const { return assets_path_; }
  const std::wstring& icu_data_path() const { return icu_data_path_; }
  const std::wstring& aot_library_path() const { return aot_library_path_; }

 private:
  std::wstring assets_path_;
  std::wstring icu_data_path_;
  std::wstring aot_library_path_;
  std::vector<std::string> dart_entrypoint_arguments_;
};

}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_DART_PROJECT_H_
