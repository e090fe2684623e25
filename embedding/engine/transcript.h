#ifndef EMBEDDING_ENGINE_TRANSCRIPT_H_
#define EMBEDDING_ENGINE_TRANSCRIPT_H_

#include <string>

namespace orvane_engine {

// Transcript
//
// Where the engine writes what the Dart side saw, one line per event. The destination is the
// file named by the environment variable STANDIN_DART_TRANSCRIPT when the engine was created;
// without it the lines are written nowhere (they hold every channel message, secrets too). Lines
// are appended to the file (it is never truncated, so several engines of one process, one after the
// other, add to the same file) and each line is on disk or flushed when Write returns. A file that
// cannot be opened loses the line and says so once on standard error. Main thread only.
class Transcript {
 public:
  // Reads STANDIN_DART_TRANSCRIPT now.
  static Transcript FromEnvironment();

  // Writes `line` and a line feed.
  void Write(const std::string& line) const;

 private:
  explicit Transcript(std::wstring path) : path_(std::move(path)) {}

  std::wstring path_;  // empty: no transcript
  mutable bool reported_failure_ = false;
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_TRANSCRIPT_H_
