#include "logging/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.h"
#include "logging/testing/log_capture.h"
#include "logging/log_file_io.h"
#include "logging/testing/log_file_clock_for_testing.h"
#include "logging/log_file_sink.h"
#include "logging/testing/log_file_write_fault_for_testing.h"
#include "platform/app_data_dir.h"
#include "platform/testing/unique_temporary_directory.h"

namespace cairn {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

std::vector<std::string> ReadLines(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> LogFileNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of the sink that speak of the log file.
std::vector<std::string> LogFileWarnings(const std::vector<std::string>& lines) {
  std::vector<std::string> warnings;
  for (const std::string& line : lines) {
    if (line.rfind("WARNING: ", 0) == 0 && line.find("log") != std::string::npos &&
        line.find("standard output") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  return warnings;
}

// Each test has a local application data folder of its own; the log file is closed after it.
class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() : local_(testing::MakeUniqueTemporaryDirectory("orvane-log-file-")) {
    SetLocalAppDataFolderForTesting(local_.string());
  }
  ~LogFileTest() override {
    StopLogFile();
    SetLocalAppDataFolderForTesting("");
    std::error_code error;
    fs::remove_all(local_, error);
  }

  fs::path logs() const { return local_ / "Orvane" / "logs"; }

  const fs::path local_;
  testing::LogCapture capture_;
};

TEST_F(LogFileTest, EachLineCarriesTimeThreadAndLevelInAFileOfItsRun) {
  ASSERT_TRUE(StartLogFile());
  const fs::path path = fs::u8path(ActiveLogFilePath());
  EXPECT_TRUE(fs::equivalent(path.parent_path(), logs()));
  EXPECT_TRUE(std::regex_match(
      path.filename().string(),
      std::regex("orvanehub-[0-9]{8}T[0-9]{6}Z-" +
                 std::to_string(internal::CurrentProcessIdForLogFile()) + "\\.log")))
      << path;

  LogInfo("options from %s", "C:\\Program Files\\Orvane\\cairn-services.json");
  LogDebug("below the level: in no output");
  FlushLog();
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z "
                           "[0-9]+ INFO: options from C:\\\\Program Files\\\\Orvane\\\\"
                           "cairn-services\\.json")))
      << lines[0];
  // The sink still hears every line.
  EXPECT_THAT(capture_.lines(),
              ElementsAre("INFO: options from C:\\Program Files\\Orvane\\cairn-services.json"));

  StopLogFile();
  EXPECT_EQ(ActiveLogFilePath(), "");
  LogInfo("after the file was closed");
  EXPECT_THAT(ReadLines(path), SizeIs(1));
}

// A crash report's ERROR line (and an Assert line) is written out with the line itself: the
// process may end right after it, with no flush. Lines buffered before it go with it.
TEST_F(LogFileTest, AnErrorLineReachesTheFileWithoutAFlush) {
  ASSERT_TRUE(StartLogFile());
  LogInfo("started");
  LogError("crash dump: C:\\dumps\\1.dmp");
  const std::vector<std::string> lines = ReadLines(fs::u8path(ActiveLogFilePath()));
  ASSERT_THAT(lines, SizeIs(2));
  EXPECT_THAT(lines[0], HasSubstr(" INFO: started"));
  EXPECT_THAT(lines[1], HasSubstr(" ERROR: crash dump: C:\\dumps\\1.dmp"));
}

// A process ended from outside (End task) keeps what it logged a moment before: a buffer that
// holds lines is written out shortly after its first line, with no flush and no Warning.
TEST_F(LogFileTest, ABufferedLineReachesTheFileShortlyWithoutAFlush) {
  ASSERT_TRUE(StartLogFile());
  const fs::path path = fs::u8path(ActiveLogFilePath());
  LogInfo("the configuration in use");
  // Polled with a limit far above the delay: only a line that never comes fails.
  std::vector<std::string> lines;
  for (int waited_ms = 0; waited_ms < 60000 && lines.empty(); waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = ReadLines(path);
  }
  ASSERT_THAT(lines, SizeIs(1)) << "the buffered line was never written out";
  EXPECT_THAT(lines[0], HasSubstr(" INFO: the configuration in use"));
  // The next line starts the delay again.
  LogInfo("what the app asked for");
  for (int waited_ms = 0; waited_ms < 60000 && lines.size() < 2; waited_ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = ReadLines(path);
  }
  ASSERT_THAT(lines, SizeIs(2));
  EXPECT_THAT(lines[1], HasSubstr(" INFO: what the app asked for"));
}

// What a crash handler reads from outside: the buffered bytes are exactly the lines not yet in
// the file, and `written` is the file's length they follow.
TEST_F(LogFileTest, TheBufferLocationShowsTheUnwrittenLinesAfterTheWrittenOnes) {
  ASSERT_TRUE(StartLogFile());
  const fs::path path = fs::u8path(ActiveLogFilePath());
  const LogFileBufferLocation location = LogFileBufferForCrashHandler();
  ASSERT_NE(location.buffer, nullptr);
  LogWarning("written at once");
  const uint64_t written = fs::file_size(path);
  EXPECT_EQ(*location.written, written);
  EXPECT_EQ(*location.buffered, 0u);
  {
    // Held so that no delayed write happens between the line and the look.
    ScopedMutexLock lock(internal::LogLockForLogFile());
    LogInfo("still buffered");
    const std::string unwritten(location.buffer, *location.buffered);
    EXPECT_THAT(unwritten, HasSubstr(" INFO: still buffered\n"));
    EXPECT_EQ(unwritten.find('\n'), unwritten.size() - 1) << unwritten;
    EXPECT_EQ(*location.written, written);
    EXPECT_LE(*location.buffered, location.capacity);
  }
  FlushLog();
  EXPECT_EQ(*location.buffered, 0u);
  EXPECT_EQ(*location.written, fs::file_size(path));
}

// The one form of a line, for a process writing into another's file: the same as the log's
// own lines.
TEST_F(LogFileTest, AFormattedLineHasTheFormOfTheFilesLines) {
  ASSERT_TRUE(StartLogFile());
  LogError("the host crashed");
  const std::vector<std::string> lines = ReadLines(fs::u8path(ActiveLogFilePath()));
  ASSERT_THAT(lines, SizeIs(1));
  const std::string own = lines[0] + "\n";
  const std::string formatted = FormatLogFileLine(kLogLevelError, 4242, "the host crashed");
  const std::regex shape("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z "
                         "[0-9]+ ERROR: the host crashed\n");
  EXPECT_TRUE(std::regex_match(own, shape)) << own;
  EXPECT_TRUE(std::regex_match(formatted, shape)) << formatted;
  EXPECT_THAT(formatted, HasSubstr("Z 4242 ERROR: "));
}

// What the program does when the log file fails: every case goes on logging to the sink as
// before, says so once at most, and leaves the file (if any) well formed.
struct LogFileFault {
  const char* name;
  // Prepares the local application data folder `local`; may return an armed write fault.
  std::function<std::unique_ptr<testing::LogFileWriteFault>(const fs::path& local)> arrange;
  int lines_logged;                   // Warning lines of 500 characters, after the start.
  bool started;                       // StartLogFile's answer.
  const char* warning;                // Expected in the one warning about the file; "" for none.
  std::function<void(const fs::path& logs, const std::vector<std::string>& file_lines)> check;
};

const std::string kLongText(500, 'x');

TEST_F(LogFileTest, FaultsNeverStopTheLogAndAreSaidOnce) {
  const LogFileFault faults[] = {
      {"the folder cannot be made (a file stands where it should be)",
       [](const fs::path& local) {
         std::ofstream(local / "Orvane") << "not a folder";
         return nullptr;
       },
       3, false, "No log file for this run: Could not create directory",
       [](const fs::path& logs, const std::vector<std::string>&) {
         EXPECT_FALSE(fs::exists(logs));
       }},
      {"a write fails mid-run (the disk is full)",
       [](const fs::path&) {
         return std::make_unique<testing::LogFileWriteFault>(3, "There is not enough space");
       },
       6, true, "Could not write the log file",
       [](const fs::path&, const std::vector<std::string>& file_lines) {
         // The two lines written before the failing write; nothing after it.
         EXPECT_THAT(file_lines, SizeIs(2));
       }},
      {"the file reaches its size limit",
       [](const fs::path&) { return nullptr; },
       12000, true, "The log file reached its limit of 5242880 bytes",
       [](const fs::path& logs, const std::vector<std::string>& file_lines) {
         const std::vector<std::string> names = LogFileNames(logs);
         ASSERT_THAT(names, SizeIs(1));
         EXPECT_LE(fs::file_size(logs / names[0]), kLogFileSizeLimit);
         EXPECT_GT(fs::file_size(logs / names[0]), kLogFileSizeLimit - 2000);
         ASSERT_FALSE(file_lines.empty());
         EXPECT_THAT(file_lines.back(),
                     HasSubstr(" WARNING: The log file reached its limit of 5242880 bytes"));
       }},
      {"eleven runs: the oldest of ten earlier files goes, others' files stay",
       [](const fs::path& local) {
         fs::create_directories(local / "Orvane" / "logs");
         for (int run = 10; run < 20; ++run) {
           std::ofstream(local / "Orvane" / "logs" /
                         ("orvanehub-200001" + std::to_string(run) + "T000000Z-7.log"))
               << "an earlier run\n";
         }
         std::ofstream(local / "Orvane" / "logs" / "notes.txt") << "the user's own file\n";
         // Of the log files' prefix but not a log file: never counted, never removed.
         std::ofstream(local / "Orvane" / "logs" / "orvanehub-notes.txt") << "the user's own\n";
         return nullptr;
       },
       1, true, "",
       [](const fs::path& logs, const std::vector<std::string>& file_lines) {
         const std::vector<std::string> names = LogFileNames(logs);
         EXPECT_THAT(names, SizeIs(12));  // Ten log files, notes.txt and orvanehub-notes.txt.
         EXPECT_THAT(names, Contains("notes.txt"));
         EXPECT_THAT(names, Contains("orvanehub-notes.txt"));
         EXPECT_THAT(names, ::testing::Not(Contains("orvanehub-20000110T000000Z-7.log")));
         EXPECT_THAT(names, Contains("orvanehub-20000111T000000Z-7.log"));
         EXPECT_THAT(file_lines, SizeIs(2));
       }},
  };
  for (const LogFileFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const fs::path local = testing::MakeUniqueTemporaryDirectory("orvane-log-fault-");
    SetLocalAppDataFolderForTesting(local.string());
    capture_.Clear();
    {
      const std::unique_ptr<testing::LogFileWriteFault> write_fault = fault.arrange(local);
      EXPECT_EQ(StartLogFile(), fault.started);
      const std::string path = ActiveLogFilePath();
      for (int i = 0; i < fault.lines_logged; ++i) LogWarning("%d %s", i, kLongText.c_str());
      const int writes = write_fault ? write_fault->writes() : 0;
      LogWarning("%d %s", fault.lines_logged, kLongText.c_str());
      FlushLog();
      // A given-up file is never written again.
      if (write_fault) {
        EXPECT_EQ(write_fault->writes(), writes);
      }
      StopLogFile();

      // Every line reached the sink, in order, as without a file.
      const std::vector<std::string> sink = capture_.lines();
      int next = 0;
      for (const std::string& line : sink) {
        if (line == "WARNING: " + std::to_string(next) + " " + kLongText) ++next;
      }
      EXPECT_EQ(next, fault.lines_logged + 1);
      const std::vector<std::string> warnings = LogFileWarnings(sink);
      if (fault.warning[0] == '\0') {
        EXPECT_THAT(warnings, SizeIs(0));
      } else {
        EXPECT_THAT(warnings, ElementsAre(HasSubstr(fault.warning)));
      }
      fault.check(local / "Orvane" / "logs",
                  path.empty() ? std::vector<std::string>() : ReadLines(fs::u8path(path)));
    }
    std::error_code error;
    fs::remove_all(local, error);
  }
}

// A write that fails when the buffer is written out (no line of Warning level forced it) is
// said once, on the other outputs, whether FlushLog or StopLogFile wrote it; the file is given
// up and never written again.
TEST_F(LogFileTest, AWriteThatFailsWhenTheBufferIsWrittenOutIsSaidOnce) {
  const struct {
    const char* name;
    void (*write_out)();
  } cases[] = {
      {"FlushLog", [] { FlushLog(); }},
      {"StopLogFile", [] { StopLogFile(); }},
  };
  // Each run a second after the one before, so that each makes a file of its own.
  int64_t start_second = 1797381312;
  testing::LogFileClockForTesting clock(start_second, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.Clear();
    clock.Set(++start_second, 0);
    ASSERT_TRUE(StartLogFile());
    const std::string path = ActiveLogFilePath();
    {
      testing::LogFileWriteFault fault(1, "There is not enough space");
      LogInfo("buffered, not written yet");
      ASSERT_EQ(fault.writes(), 0);
      c.write_out();
      EXPECT_EQ(fault.writes(), 1);
      LogInfo("after the file was given up");
      FlushLog();
      EXPECT_EQ(fault.writes(), 1);
    }
    EXPECT_THAT(LogFileWarnings(capture_.lines()),
                ElementsAre(AllOf(HasSubstr("Could not write the log file " + path),
                                  HasSubstr("There is not enough space"))));
    EXPECT_THAT(ReadLines(fs::u8path(path)), SizeIs(0));
    StopLogFile();
  }
}

// The file's name and each line's stamp come from the clock as it reads when the name is made
// and when the line is logged: a line logged in a later second (a later day, a later month)
// carries that second, not the one of an earlier line.
TEST_F(LogFileTest, NameAndStampsFollowTheClock) {
  constexpr int64_t k20260228T235959 = 1772323199;
  testing::LogFileClockForTesting clock(k20260228T235959, 7);
  ASSERT_TRUE(StartLogFile());
  const fs::path path = fs::u8path(ActiveLogFilePath());
  EXPECT_EQ(path.filename().string(),
            "orvanehub-20260228T235959Z-" +
                std::to_string(internal::CurrentProcessIdForLogFile()) + ".log");

  const struct {
    int64_t seconds;
    int millisecond;
    const char* stamp;
  } times[] = {
      {k20260228T235959, 7, "2026-02-28T23:59:59.007Z"},
      {k20260228T235959, 999, "2026-02-28T23:59:59.999Z"},
      {k20260228T235959 + 1, 120, "2026-03-01T00:00:00.120Z"},
      {k20260228T235959 + 1, 120, "2026-03-01T00:00:00.120Z"},
      {1798675200, 0, "2026-12-31T00:00:00.000Z"},
      {1798761599, 55, "2026-12-31T23:59:59.055Z"},
      {1798761600, 5, "2027-01-01T00:00:00.005Z"},
  };
  for (size_t i = 0; i < sizeof(times) / sizeof(times[0]); ++i) {
    clock.Set(times[i].seconds, times[i].millisecond);
    LogInfo("line %zu", i);
  }
  FlushLog();
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_THAT(lines, SizeIs(sizeof(times) / sizeof(times[0])));
  const std::string thread = std::to_string(internal::CurrentThreadIdForLogFile());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], times[i].stamp + (" " + thread + " INFO: line " + std::to_string(i)));
  }
}

// Each thread's lines carry that thread's own id, whatever thread wrote a line first and
// however long its id is.
TEST_F(LogFileTest, EachThreadsLinesCarryItsOwnId) {
  ASSERT_TRUE(StartLogFile());
  constexpr int kThreads = 3;
  LogInfo("from the test's thread");
  for (int i = 0; i < kThreads; ++i) {
    // One after the other: each thread formats its first line after the others did.
    std::thread([i] {
      LogInfo("from thread %d", i);
      LogInfo("again from thread %d", i);
    }).join();
  }
  LogInfo("from the test's thread again");
  FlushLog();
  const std::vector<std::string> lines = ReadLines(fs::u8path(ActiveLogFilePath()));
  ASSERT_THAT(lines, SizeIs(2 + 2 * kThreads));
  const std::regex line_form("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z "
                             "([0-9]+) INFO: (.*)");
  std::vector<std::string> ids;
  for (const std::string& line : lines) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, line_form)) << line;
    ids.push_back(parts[1]);
  }
  EXPECT_EQ(ids.front(), std::to_string(internal::CurrentThreadIdForLogFile()));
  EXPECT_EQ(ids.back(), ids.front());
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE("thread " + std::to_string(i));
    const std::string& id = ids[1 + 2 * i];
    EXPECT_EQ(ids[2 + 2 * i], id);
    EXPECT_NE(id, ids.front());
    for (int j = 0; j < i; ++j) EXPECT_NE(id, ids[1 + 2 * j]);
  }
}

// A file of this run's name that exists already (left by a run of the same second and
// process id, or planted) is never opened: the run goes on without a file and the planted file
// keeps its content.
TEST_F(LogFileTest, AFileOfTheSameNameIsNeverOpened) {
  constexpr int64_t k20261216T003512 = 1797381312;
  testing::LogFileClockForTesting clock(k20261216T003512, 345);
  fs::create_directories(logs());
  const fs::path planted = logs() / ("orvanehub-20261216T003512Z-" +
                                     std::to_string(internal::CurrentProcessIdForLogFile()) +
                                     ".log");
  std::ofstream(planted, std::ios::binary) << "not this run's\n";

  EXPECT_FALSE(StartLogFile());
  EXPECT_EQ(ActiveLogFilePath(), "");
  LogWarning("goes to the other outputs only");
  FlushLog();
  EXPECT_THAT(ReadLines(planted), ElementsAre("not this run's"));
  EXPECT_THAT(LogFileWarnings(capture_.lines()),
              ElementsAre(AllOf(HasSubstr("No log file for this run: could not create "),
                                HasSubstr(planted.filename().string()))));
}

}  // namespace
}  // namespace cairn
