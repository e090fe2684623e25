#ifndef EMBEDDING_WRAPPER_SCOPED_CERR_CAPTURE_H_
#define EMBEDDING_WRAPPER_SCOPED_CERR_CAPTURE_H_

#include <iostream>
#include <sstream>
#include <string>

namespace flutter {
namespace testing {

// Test helper: captures what is written to std::cerr (a channel's "Unable to decode message on
// channel ..." line) for its lifetime, then restores the stream.
class ScopedCerrCapture {
 public:
  ScopedCerrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
  ~ScopedCerrCapture() { std::cerr.rdbuf(previous_); }
  ScopedCerrCapture(const ScopedCerrCapture&) = delete;
  ScopedCerrCapture& operator=(const ScopedCerrCapture&) = delete;

  std::string text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* previous_;
};

}  // namespace testing
}  // namespace flutter

#endif  // EMBEDDING_WRAPPER_SCOPED_CERR_CAPTURE_H_
