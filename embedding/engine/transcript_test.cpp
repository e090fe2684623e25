#include "transcript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "win_util.h"

namespace orvane_engine {
namespace {

// Standard output sent to a file for the life of the object; text() reads what reached it.
class StandardOutputToFile {
 public:
  StandardOutputToFile() {
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    path_ = std::wstring(folder) + L"transcript_test_stdout_" +
            std::to_wstring(::GetCurrentProcessId()) + L".txt";
    std::fflush(stdout);
    saved_ = ::_dup(::_fileno(stdout));
    const int file = ::_wopen(path_.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY | _O_BINARY, 0600);
    ::_dup2(file, ::_fileno(stdout));
    ::_close(file);
  }
  ~StandardOutputToFile() {
    Restore();
    ::DeleteFileW(path_.c_str());
  }
  std::string text() {
    Restore();
    std::string contents;
    ReadWholeFile(path_, &contents);
    return contents;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::_dup2(saved_, ::_fileno(stdout));
    ::_close(saved_);
    saved_ = -1;
  }
  std::wstring path_;
  int saved_ = -1;
};

// The lines hold every channel message, API keys included: without a file asked for, they
// appear nowhere, least of all on standard output.
TEST(TranscriptTest, WritesNothingWhenNoFileIsNamed) {
  ::SetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", nullptr);
  StandardOutputToFile output;
  Transcript::FromEnvironment().Write("message secret-channel 6170692d6b6579");
  EXPECT_EQ(output.text(), "");
}

TEST(TranscriptTest, AppendsToTheNamedFile) {
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"transcript_test_" +
                            std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(path.c_str());
  ::SetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", path.c_str());
  StandardOutputToFile output;
  const Transcript transcript = Transcript::FromEnvironment();
  transcript.Write("frame 1");
  transcript.Write("frame 2");
  ::SetEnvironmentVariableW(L"STANDIN_DART_TRANSCRIPT", nullptr);
  std::string contents;
  ASSERT_TRUE(ReadWholeFile(path, &contents));
  EXPECT_EQ(contents, "frame 1\nframe 2\n");
  EXPECT_EQ(output.text(), "");
  ::DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace orvane_engine
