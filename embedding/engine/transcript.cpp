#include "transcript.h"

#include <cstdio>

#include "win_util.h"

namespace orvane_engine {

Transcript Transcript::FromEnvironment() {
  return Transcript(EnvironmentValue(L"STANDIN_DART_TRANSCRIPT").value_or(std::wstring()));
}

void Transcript::Write(const std::string& line) const {
  // Nowhere asked: the lines carry every channel message, API keys included, and stay off the
  // screen and out of any captured output.
  if (path_.empty()) return;
  const std::string text = line + "\n";
  // Opened per line: nothing stays open between events, and any number of engines may share the
  // file.
  FILE* file = _wfopen(path_.c_str(), L"ab");
  if (file == nullptr) {
    if (!reported_failure_) {
      reported_failure_ = true;
      fprintf(stderr, "engine: cannot open the transcript file \"%s\"; transcript lines are lost\n",
              Utf8FromWide(path_).c_str());
      fflush(stderr);
    }
    return;
  }
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

}  // namespace orvane_engine
