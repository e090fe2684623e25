#ifndef APP_TESTING_UNOPENABLE_FILE_FOR_TESTING_H_
#define APP_TESTING_UNOPENABLE_FILE_FOR_TESTING_H_

// Test code only.

#include <string>

namespace cairn {
namespace testing {

// UnopenableFile
//
// Makes the existing file at `path` impossible for this process to open for reading while the
// object lives, whatever the process's privileges (file permissions do not stop an
// administrator or root): on Windows the file is held open with no sharing allowed; on POSIX
// it is replaced by a symbolic link to itself, which no open can resolve. ok() tells whether
// that was done.
class UnopenableFile {
 public:
  explicit UnopenableFile(const std::string& path);
  ~UnopenableFile();

  UnopenableFile(const UnopenableFile&) = delete;
  UnopenableFile& operator=(const UnopenableFile&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  void* handle_ = nullptr;  // Windows: the handle that denies sharing.
};

}  // namespace testing
}  // namespace cairn

#endif  // APP_TESTING_UNOPENABLE_FILE_FOR_TESTING_H_
