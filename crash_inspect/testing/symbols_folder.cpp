/*
 * Makes a randomly named directory under the system's temporary one, writes files into it and
 * deletes the whole tree on destruction.
 */
#include "crash_inspect/testing/symbols_folder.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace crash_inspect {

SymbolsFolder::SymbolsFolder() {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path parent = fs::temp_directory_path();
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t draw = (static_cast<uint64_t>(random()) << 32) ^ random();
    const fs::path candidate = parent / ("crash-inspect-symbols-" + std::to_string(draw));
    // An existing directory gives false here, so a name already taken leads to another draw
    // instead of a shared folder.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  throw fs::filesystem_error("cannot create a symbols folder", parent, error);
}

SymbolsFolder::~SymbolsFolder() {
  std::error_code error;
  // The error_code overload reports failure without throwing filesystem_error out of the
  // destructor.
  std::filesystem::remove_all(path_, error);
}

bool SymbolsFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream stream(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error still reaches fail().
  stream.close();
  return !stream.fail();
}

}  // namespace crash_inspect
