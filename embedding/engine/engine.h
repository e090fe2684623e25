#ifndef EMBEDDING_ENGINE_ENGINE_H_
#define EMBEDDING_ENGINE_ENGINE_H_

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_options.h"
#include "flutter_windows.h"
#include "transcript.h"

namespace orvane_engine {

class DartSide;
class Engine;
class Messenger;
class TaskRunner;
class View;

// What one engine runs: resolved paths and the Dart entry point with its arguments.
struct EngineProperties {
  std::wstring assets_path;  // absolute, or empty when none was given
  std::wstring icu_data_path;
  std::wstring aot_library_path;
  std::string dart_entrypoint;  // empty: the default
  std::vector<std::string> dart_arguments;
};

// A registrar: the engine's per-plugin handle, with the handler to call when it is destroyed.
struct Registrar {
  Engine* engine;
  std::string name;
  FlutterDesktopOnPluginRegistrarDestroyed destruction_handler = nullptr;
};

// Engine
//
// One engine: created not running; Run() starts it (task runner, view, scripted Dart side) and
// the destructor shuts it down. Its test options (EngineOptions) are read when it is created. While it runs it renders a frame whenever one is pending, writes
// what the Dart side saw to the transcript, and runs the next-frame callback after the next
// presented frame.
//
// Shut-down order: the transcript line "shutdown", every registrar's destruction handler (in the order the registrars were made,
// with the messenger still usable), then the messenger becomes unavailable, then the Dart side,
// the view and the task runner go (tasks not yet run are dropped), then the engine's messenger
// reference is released.
//
// Main thread only. Owned by whoever created it until a view controller takes it.
class Engine {
 public:
  explicit Engine(EngineProperties properties);
  ~Engine();

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Starts the engine and creates its view at `width` x `height`. On failure (already running,
  // no assets folder, no window) writes why on standard error and returns false; the engine is
  // then as before.
  bool Run(int width, int height);
  bool running() const { return running_; }

  // The registrar of `name`: made on the first request, the same one afterwards. Every request
  // is written to the transcript ("registrar NAME").
  Registrar* GetRegistrar(const std::string& name);

  Messenger* messenger() { return messenger_; }
  View* view() { return view_.get(); }
  TaskRunner* task_runner() { return task_runner_.get(); }
  const Transcript& transcript() const { return transcript_; }
  const EngineProperties& properties() const { return properties_; }

  // Makes a frame pending; it is rendered and presented from the message loop. While frames are
  // held (STANDIN_FIRST_FRAME=early, until the host's first forced redraw) it does nothing.
  void ScheduleFrame();

  // The host's forced redraw: ends holding frames, and makes a frame pending.
  void ForceRedraw();

  // The top-level window message hand-off: true (with the result in *result) when the engine
  // consumes `message`, which it does only for the numbers of STANDIN_CONSUME_MESSAGES; each one
  // it consumes is a transcript line ("consumed N").
  bool HandleTopLevelWindowMessage(UINT message, LRESULT* result);

  void ReloadSystemFonts();
  void SetNextFrameCallback(FlutterDesktopOnNextFrameCallback callback, void* user_data);

  // Adds a line to the activity shown in the frames, and makes a frame pending.
  void AddActivity(std::string line);

  // A message from the host for the Dart side (see Messenger::Send).
  bool ReceiveFromHost(const std::string& channel, const uint8_t* message, size_t size,
                       FlutterDesktopBinaryReply reply, void* user_data);

  // Set when a view controller owns the engine: the engine may then not be destroyed alone.
  bool owned_by_controller = false;

 private:
  struct NextFrameCallback {
    FlutterDesktopOnNextFrameCallback callback = nullptr;
    void* user_data = nullptr;
  };

  void PresentFrame();
  std::vector<std::string> HeaderLines() const;

  const EngineProperties properties_;
  const EngineOptions options_;
  const Transcript transcript_;
  Messenger* messenger_;                                // the engine's own reference
  std::vector<std::unique_ptr<Registrar>> registrars_;  // in the order they were made
  std::map<std::string, Registrar*> registrars_by_name_;

  bool running_ = false;
  std::unique_ptr<TaskRunner> task_runner_;
  std::unique_ptr<View> view_;
  std::unique_ptr<DartSide> dart_side_;

  bool frame_pending_ = false;
  bool holding_frames_ = false;  // set after an early first frame, until a forced redraw
  unsigned frame_count_ = 0;
  unsigned font_reloads_ = 0;
  NextFrameCallback next_frame_callback_;
  std::deque<std::string> activity_;
};

}  // namespace orvane_engine

#endif  // EMBEDDING_ENGINE_ENGINE_H_
