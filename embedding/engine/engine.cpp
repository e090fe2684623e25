/*
 * Ties the parts of one engine together: view, task runner, script side, registrars and messenger.
 * Run builds them in order and posts the script's start; after that, work arrives as tasks and
 * host calls. New activity ends in ScheduleFrame, which folds requests into one pending task, and
 * PresentFrame draws the header and activity lines and records the frame. running_ gates frame
 * scheduling and host messages, and the destructor clears it before it takes the parts down.
 */
#include "engine.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "dart_side.h"
#include "hex.h"
#include "messenger.h"
#include "task_runner.h"
#include "view.h"
#include "win_util.h"

namespace orvane_engine {
namespace {

// How many activity lines an engine keeps for its frames.
constexpr size_t kActivityLines = 200;

// The window's title as UTF-8 bytes in the transcript's hex form.
std::string WindowTitleHex(HWND window) {
  // GetWindowTextLengthW may report more than the title holds, so the string is cut to what
  // GetWindowTextW copied. That count leaves out the terminating null, for which the extra
  // character makes room.
  const int length = GetWindowTextLengthW(window);
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), length + 1)));
  const std::string utf8 = Utf8FromWide(title);
  return HexOrDash(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void ReportError(const std::string& line) {
  fprintf(stderr, "engine: %s\n", line.c_str());
  fflush(stderr);
}

}  // namespace

Engine::Engine(EngineProperties properties)
    : properties_(std::move(properties)),
      options_(EngineOptionsFromEnvironment()),
      transcript_(Transcript::FromEnvironment()),
      messenger_(new Messenger(this)) {}

// The destruction handlers run before any part is released. Then running_ is cleared, which makes
// ScheduleFrame and ReceiveFromHost return before they touch the parts released below. The task
// runner goes after the script side, which posts to it, and the view, which holds ScheduleFrame as
// a callback.
Engine::~Engine() {
  transcript_.Write("shutdown");
  // Registrars may be added by a destruction handler: walk by index.
  for (size_t i = 0; i < registrars_.size(); ++i) {
    Registrar* registrar = registrars_[i].get();
    if (registrar->destruction_handler != nullptr) {
      registrar->destruction_handler(reinterpret_cast<FlutterDesktopPluginRegistrarRef>(registrar));
    }
  }
  running_ = false;
  messenger_->Detach();
  dart_side_.reset();
  view_.reset();
  task_runner_.reset();
  messenger_->Release();
}

bool Engine::Run(int width, int height) {
  if (running_) {
    ReportError("cannot run the engine: it is already running");
    return false;
  }
  if (properties_.assets_path.empty()) {
    ReportError("cannot run the engine: no assets folder was given");
    return false;
  }
  if (!IsDirectory(properties_.assets_path)) {
    ReportError("cannot run the engine: the assets folder \"" +
                Utf8FromWide(properties_.assets_path) + "\" does not exist");
    return false;
  }
  // The runner and running_ are set before the view is created, because the view is given
  // ScheduleFrame as a callback and that needs both. If creation fails, both are undone.
  task_runner_ = std::make_unique<TaskRunner>();
  running_ = true;
  view_ = View::Create(width, height, [this] { ScheduleFrame(); });
  if (view_ == nullptr) {
    ReportError("cannot run the engine: the view window cannot be created");
    running_ = false;
    task_runner_.reset();
    return false;
  }
  // STANDIN_DART_SCRIPT, when set, replaces the default script in the assets folder.
  const std::wstring script_path =
      EnvironmentValue(L"STANDIN_DART_SCRIPT")
          .value_or(properties_.assets_path + L"\\standin_main.script");
  dart_side_ = std::make_unique<DartSide>(this, script_path);
  AddActivity("engine running, view " + std::to_string(width) + " x " + std::to_string(height));
  // Like a real isolate's first messages, the script starts once the message loop runs, after
  // the host has registered its plugins.
  task_runner_->PostTask([this] { dart_side_->Start(); });
  ScheduleFrame();
  if (options_.early_first_frame) {
    // The frame is done before the host gets the view controller back, so before it can set a
    // next-frame callback; the queued frame task then finds nothing pending.
    PresentFrame();
    // From here ScheduleFrame does nothing until ForceRedraw lifts the hold, so a callback set
    // later waits for that redraw.
    holding_frames_ = true;
  }
  return true;
}

// One registrar per name: a second request returns the same pointer. Each registrar is allocated
// on its own, so pointers handed out stay valid when the vector grows.
Registrar* Engine::GetRegistrar(const std::string& name) {
  transcript_.Write("registrar " + name);
  const auto found = registrars_by_name_.find(name);
  if (found != registrars_by_name_.end()) return found->second;
  registrars_.push_back(std::make_unique<Registrar>(Registrar{this, name}));
  Registrar* registrar = registrars_.back().get();
  registrars_by_name_.emplace(name, registrar);
  return registrar;
}

// Several requests before the task runs give one frame. The task looks at frame_pending_ again,
// since a direct call of PresentFrame from Run may already have done the work.
void Engine::ScheduleFrame() {
  if (!running_ || frame_pending_ || holding_frames_) return;
  frame_pending_ = true;
  task_runner_->PostTask([this] {
    if (frame_pending_) PresentFrame();
  });
}

void Engine::ForceRedraw() {
  holding_frames_ = false;
  ScheduleFrame();
}

// For a message not listed in the options `result` is left untouched.
bool Engine::HandleTopLevelWindowMessage(UINT message, LRESULT* result) {
  if (options_.consumed_messages.count(message) == 0) return false;
  transcript_.Write("consumed " + std::to_string(message));
  *result = 0;
  return true;
}

void Engine::ReloadSystemFonts() {
  ++font_reloads_;
  transcript_.Write("fonts " + std::to_string(font_reloads_));
  AddActivity("system fonts reloaded");
}

// There is one slot: a second call before the next frame replaces the first. No frame is scheduled
// here.
void Engine::SetNextFrameCallback(FlutterDesktopOnNextFrameCallback callback, void* user_data) {
  next_frame_callback_ = NextFrameCallback{callback, user_data};
}

void Engine::AddActivity(std::string line) {
  activity_.push_back(std::move(line));
  // The 201st line pushes out the oldest, so the list stays bounded.
  if (activity_.size() > kActivityLines) activity_.pop_front();
  ScheduleFrame();
}

bool Engine::ReceiveFromHost(const std::string& channel, const uint8_t* message, size_t size,
                             FlutterDesktopBinaryReply reply, void* user_data) {
  if (!running_) return false;
  return dart_side_->ReceiveFromHost(channel, message, size, reply, user_data);
}

void Engine::PresentFrame() {
  // Cleared first, so a request made while drawing can schedule another frame. The return without
  // a view window counts no frame and leaves the next-frame callback in place.
  frame_pending_ = false;
  if (view_ == nullptr || view_->hwnd() == nullptr) return;
  ++frame_count_;
  // Written once, before "frame 1". The window line holds left, top, width and height: a left edge
  // at 100 and a right edge at 900 give width 800.
  if (frame_count_ == 1) {
    const HWND root = GetAncestor(view_->hwnd(), GA_ROOT);
    RECT outer = {};
    GetWindowRect(root, &outer);
    transcript_.Write("window " + std::to_string(outer.left) + " " + std::to_string(outer.top) +
                      " " + std::to_string(outer.right - outer.left) + " " +
                      std::to_string(outer.bottom - outer.top));
    // Window handles are valid in every process of the session: a test's helper process can
    // post messages to exactly this window.
    transcript_.Write("window-handle " + std::to_string(reinterpret_cast<uintptr_t>(root)));
    const SIZE size = view_->ClientSize();
    transcript_.Write("view " + std::to_string(size.cx) + " " + std::to_string(size.cy));
    transcript_.Write("title " + WindowTitleHex(root));
    transcript_.Write(std::string("focus ") + (GetFocus() == view_->hwnd() ? "1" : "0"));
  }
  view_->Render(HeaderLines(), std::vector<std::string>(activity_.begin(), activity_.end()));
  transcript_.Write("frame " + std::to_string(frame_count_));
  // The callback belongs to this frame now; one set from here on waits for the next frame.
  const NextFrameCallback due = std::exchange(next_frame_callback_, NextFrameCallback{});
  // The task holds its own copy of the callback and runs it after this function has returned.
  if (due.callback != nullptr) {
    task_runner_->PostTask([due] { due.callback(due.user_data); });
  }
}

// PresentFrame raises frame_count_ before it calls this, so the header carries the same number as
// the transcript's frame line.
std::vector<std::string> Engine::HeaderLines() const {
  std::vector<std::string> lines;
  lines.push_back("Orvane engine stand-in, frame " + std::to_string(frame_count_));
  lines.push_back("assets " + Utf8FromWide(properties_.assets_path));
  lines.push_back("entry point " +
                  (properties_.dart_entrypoint.empty() ? std::string("(default)")
                                                       : properties_.dart_entrypoint) +
                  ", " + std::to_string(properties_.dart_arguments.size()) + " arguments");
  lines.push_back("registrars " + std::to_string(registrars_.size()) + ", system fonts reloaded " +
                  std::to_string(font_reloads_) + " times");
  if (dart_side_ != nullptr) lines.push_back(dart_side_->StatusLine());
  return lines;
}

}  // namespace orvane_engine
