#ifndef CRASH_INSPECT_TESTING_SYMBOLS_FOLDER_H_
#define CRASH_INSPECT_TESTING_SYMBOLS_FOLDER_H_

#include <cstdint>
#include <string>
#include <vector>

// A symbols folder for tests of crash-inspect --symbols: a new, empty temporary directory of
// its own (a random name, created exclusively, since tests run in parallel processes) that the
// test fills with module files and debug files, removed with everything in it on destruction.
// Throws std::filesystem::filesystem_error when no directory can be created.

namespace crash_inspect {

class SymbolsFolder {
 public:
  SymbolsFolder();
  ~SymbolsFolder();
  SymbolsFolder(const SymbolsFolder&) = delete;
  SymbolsFolder& operator=(const SymbolsFolder&) = delete;

  const std::string& path() const { return path_; }

  // Writes `bytes` as the file `name` of the folder, replacing one of that name. False when it
  // cannot be written.
  bool Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace crash_inspect

#endif  // CRASH_INSPECT_TESTING_SYMBOLS_FOLDER_H_
