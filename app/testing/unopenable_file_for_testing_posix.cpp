#include <unistd.h>

#include "app/testing/unopenable_file_for_testing.h"

namespace cairn {
namespace testing {

// The file is gone for good: the test that made it unopenable does not read it again.
UnopenableFile::UnopenableFile(const std::string& path) {
  ok_ = unlink(path.c_str()) == 0 && symlink(path.c_str(), path.c_str()) == 0;
}

UnopenableFile::~UnopenableFile() = default;

}  // namespace testing
}  // namespace cairn
