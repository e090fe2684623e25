/*
 * Runs a parsed script against the engine, one command after another, and answers the host's
 * messages. Step is the centre: it takes commands until one must wait, then returns, and is called
 * again from a posted task (after a reply or a sleep) or from WaitForFile. next_command_ already
 * points past the command being run, and state_ says what is being waited for. Exact bytes go to
 * the transcript, descriptions to the engine's activity lines.
 */
#include "dart_side.h"

#include <windows.h>

#include <cstdio>
#include <utility>

#include "crasher.h"
#include "engine.h"
#include "hex.h"
#include "message_text.h"
#include "messenger.h"
#include "task_runner.h"
#include "view.h"
#include "win_util.h"

namespace orvane_engine {
namespace {

void ReportError(const std::string& line) {
  fprintf(stderr, "engine: dart script: %s\n", line.c_str());
  fflush(stderr);
}

}  // namespace

DartSide::DartSide(Engine* engine, std::wstring script_path)
    : engine_(engine), script_path_(std::move(script_path)) {}

// An unreadable file ends in kFinished without a call of Step, while bad lines are reported and
// the good commands around them still run. Both kinds of error also go to the activity lines.
void DartSide::Start() {
  const std::string file_name = Utf8FromWide(script_path_);
  std::string text;
  if (!ReadWholeFile(script_path_, &text)) {
    ReportError(file_name + ": cannot read the script; the Dart side runs no commands");
    engine_->AddActivity("script " + file_name + " cannot be read");
    state_ = State::kFinished;
    return;
  }
  ParsedScript script = ParseScript(text, file_name);
  for (const std::string& error : script.errors) {
    ReportError(error);
    engine_->AddActivity("script error: " + error);
  }
  commands_ = std::move(script.commands);
  state_ = State::kRunning;
  Step();
}

// In the three waiting states Step has already moved next_command_ on, so the command waited for
// is at next_command_ - 1: during the first command that is commands_[0]. Those states are set
// only after the increment, so the index cannot fall below zero.
std::string DartSide::StatusLine() const {
  std::string state;
  switch (state_) {
    case State::kNotStarted:
      state = "not started";
      break;
    case State::kRunning:
      state = "running";
      break;
    case State::kWaitingForReply:
      state =
          "line " + std::to_string(commands_[next_command_ - 1].line) + ", waiting for the reply";
      break;
    case State::kSleeping:
      state = "line " + std::to_string(commands_[next_command_ - 1].line) + ", sleeping";
      break;
    case State::kWaitingForFile:
      state = "line " + std::to_string(commands_[next_command_ - 1].line) + ", waiting for " +
              commands_[next_command_ - 1].path;
      break;
    case State::kFinished:
      state = "finished";
      break;
  }
  // The state first: a long path is what gets cut at the view's edge.
  return "script " + state + ": " + Utf8FromWide(script_path_);
}

// args and close finish at once and the loop goes on; send, sleep and wait-file return and leave
// the next command to a later call. state_ is set before each wait starts, so a frame drawn
// meanwhile shows it.
void DartSide::Step() {
  state_ = State::kRunning;
  while (next_command_ < commands_.size()) {
    const ScriptCommand& command = commands_[next_command_++];
    switch (command.kind) {
      case ScriptCommand::Kind::kSend:
        Send(command);  // may shut the engine down: nothing of this object is used after it
        return;
      case ScriptCommand::Kind::kSleep:
        state_ = State::kSleeping;
        engine_->ScheduleFrame();  // the frame's header shows the script's state
        engine_->task_runner()->PostDelayedTask([this] { Step(); }, command.sleep_ms);
        return;
      case ScriptCommand::Kind::kWaitFile:
        state_ = State::kWaitingForFile;
        engine_->ScheduleFrame();
        WaitForFile(WideFromUtf8(command.path));
        return;
      case ScriptCommand::Kind::kArgs:
        ReportArguments();
        break;
      case ScriptCommand::Kind::kClose:
        CloseTopLevelWindow();
        break;
      case ScriptCommand::Kind::kCrash:
        // A frame scheduled here is a task and cannot be drawn before the crash; the line that
        // Crash writes to the transcript is the record.
        engine_->AddActivity(std::string("crash ") + CrashKindName(command.crash_kind));
        Crash(command.crash_kind, command.crash_on_thread, &engine_->transcript());
        break;
    }
  }
  state_ = State::kFinished;
  engine_->AddActivity("script finished");
}

// Looks before waiting, so a file already there continues the script inside the current call; Step
// returns right after calling this, so the nested Step takes over. Any failure of the query counts
// as not there yet, and a directory counts as present. The number of tries has no limit.
void DartSide::WaitForFile(const std::wstring& path) {
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    Step();
    return;
  }
  constexpr unsigned kLookAgainMs = 20;
  engine_->task_runner()->PostDelayedTask([this, path] { WaitForFile(path); }, kLookAgainMs);
}

void DartSide::Send(const ScriptCommand& command) {
  // Set before Deliver, since the answer may arrive within that call.
  state_ = State::kWaitingForReply;
  // Copies: the handler may shut the engine down, and the script with it.
  const std::string channel = command.channel;
  const std::vector<uint8_t> message = command.message;
  engine_->AddActivity("send " + channel + ": " + DescribeMessage(message.data(), message.size()));
  const bool delivered = engine_->messenger()->Deliver(
      channel, message, [this, channel](std::vector<uint8_t> reply) { OnReply(channel, reply); });
  // An undelivered message is treated as an empty reply, so the script goes on.
  if (!delivered) OnReply(channel, {});
}

void DartSide::OnReply(const std::string& channel, const std::vector<uint8_t>& reply) {
  engine_->transcript().Write("reply " + channel + " " + HexOrDash(reply.data(), reply.size()));
  engine_->AddActivity("reply " + channel + ": " + DescribeMessage(reply.data(), reply.size()));
  // The answer may come from inside the handler: continue from a fresh task, with the handler's
  // call finished.
  engine_->task_runner()->PostTask([this] { Step(); });
}

void DartSide::ReportArguments() {
  const std::vector<std::string>& arguments = engine_->properties().dart_arguments;
  // The count comes first, then one line per argument with its index. The bytes go through the hex
  // form, so a blank or line feed in an argument cannot break up a line.
  engine_->transcript().Write("args " + std::to_string(arguments.size()));
  for (size_t i = 0; i < arguments.size(); ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(arguments[i].data());
    engine_->transcript().Write("arg " + std::to_string(i) + " " +
                                HexOrDash(bytes, arguments[i].size()));
  }
  engine_->AddActivity("args: " + std::to_string(arguments.size()));
}

void DartSide::CloseTopLevelWindow() {
  View* view = engine_->view();
  HWND root =
      view != nullptr && view->hwnd() != nullptr ? GetAncestor(view->hwnd(), GA_ROOT) : nullptr;
  // Until the host attaches the view, its root is the engine's own hidden holder window.
  if (root == nullptr ||
      GetWindowLongPtrW(root, GWLP_HINSTANCE) == reinterpret_cast<LONG_PTR>(ThisModule())) {
    ReportError("close: the view is not inside a top-level window of the host; nothing closed");
    engine_->AddActivity("close: no top-level window");
    return;
  }
  engine_->AddActivity("close");
  // Posted, not sent: WM_CLOSE is handled when the message loop takes it, not in the middle of
  // this command.
  PostMessageW(root, WM_CLOSE, 0, 0);
}

bool DartSide::ReceiveFromHost(const std::string& channel, const uint8_t* message, size_t size,
                               FlutterDesktopBinaryReply reply, void* user_data) {
  engine_->transcript().Write("message " + channel + " " + HexOrDash(message, size));
  engine_->AddActivity("message " + channel + ": " + DescribeMessage(message, size));
  // With a null `reply` there is nothing to call. Otherwise the empty answer is posted as a task,
  // so the host's callback does not run inside its own send call.
  if (reply != nullptr) {
    engine_->task_runner()->PostTask([reply, user_data] { reply(nullptr, 0, user_data); });
  }
  return true;
}

}  // namespace orvane_engine
