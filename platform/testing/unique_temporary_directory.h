#ifndef PLATFORM_TESTING_UNIQUE_TEMPORARY_DIRECTORY_H_
#define PLATFORM_TESTING_UNIQUE_TEMPORARY_DIRECTORY_H_

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace cairn {
namespace testing {

// Creates a new, empty directory "<temp>/<prefix><random hex>" and returns its path. Tests run
// in parallel processes, each wanting a folder of its own: the name is random, not taken from a
// clock or a counter, and the directory is created exclusively, so two processes never share
// one (a name already taken is drawn again). Throws std::filesystem::filesystem_error when no
// directory can be created.
inline std::filesystem::path MakeUniqueTemporaryDirectory(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path parent = fs::temp_directory_path();
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t draw = (static_cast<uint64_t>(random()) << 32) ^ random();
    char hex[17];
    for (int i = 15; i >= 0; --i) hex[15 - i] = "0123456789abcdef"[(draw >> (4 * i)) & 0xF];
    hex[16] = '\0';
    const fs::path candidate = parent / (prefix + hex);
    if (fs::create_directory(candidate, error)) return candidate;
  }
  throw fs::filesystem_error("cannot create a unique temporary directory", parent, error);
}

}  // namespace testing
}  // namespace cairn

#endif  // PLATFORM_TESTING_UNIQUE_TEMPORARY_DIRECTORY_H_
