#ifndef EMBEDDING_ENGINE_DART_SIDE_H_
#define EMBEDDING_ENGINE_DART_SIDE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dart_script.h"
#include "flutter_windows.h"

namespace orvane_engine {

class Engine;

// DartSide
//
// Stands in for the compiled Dart code: runs the engine's script, one command at a time, as a
// state machine driven by the engine's task runner, so the message loop never blocks. A `send`
// waits for the host's answer (which may come at once or much later), a `sleep` for a timer;
// then the next command runs from a fresh task. Messages the host sends to the Dart side find no
// Dart listener: they are written to the transcript and answered empty.
//
// Owned by the engine, which outlives it. Main thread only.
class DartSide {
 public:
  // `script_path` is the file to run (read when Start runs).
  DartSide(Engine* engine, std::wstring script_path);

  DartSide(const DartSide&) = delete;
  DartSide& operator=(const DartSide&) = delete;

  // Reads and parses the script (bad lines and an unreadable file are reported on standard
  // error, naming the file and line) and runs its first commands.
  void Start();

  // One line for the frames: the script and where it stands.
  std::string StatusLine() const;

  // A message from the host (see Messenger::Send). Always true.
  bool ReceiveFromHost(const std::string& channel, const uint8_t* message, size_t size,
                       FlutterDesktopBinaryReply reply, void* user_data);

 private:
  enum class State { kNotStarted, kRunning, kWaitingForReply, kSleeping, kWaitingForFile, kFinished };

  // Runs commands until one has to wait, or the script ends.
  void Step();
  void Send(const ScriptCommand& command);
  // Goes on with the script once the file `path` exists, looking again every few
  // milliseconds on the task runner (the message loop keeps running meanwhile).
  void WaitForFile(const std::wstring& path);
  void OnReply(const std::string& channel, const std::vector<uint8_t>& reply);
  void ReportArguments();
  void CloseTopLevelWindow();

  Engine* engine_;
  const std::wstring script_path_;
  std::vector<ScriptCommand> commands_;
  size_t next_command_ = 0;
  State state_ = State::kNotStarted;
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_DART_SIDE_H_
