// Window tests of the engine library through its C interface, with a plain test window as host.

#include "flutter_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "standin_engine_testing.h"

namespace {

using orvane_engine_testing::PumpPostedMessages;
using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::RunMessageLoop;
using orvane_engine_testing::StderrCapture;
using orvane_engine_testing::TestBundle;
using orvane_engine_testing::TestWindow;

// Sets a process environment variable (an engine option) for the life of the object.
class ScopedVariable {
 public:
  // Must be made before the engine, which reads its options on creation. The name is kept as a
  // pointer, not copied, so it has to outlive the object; the tests pass literals. A null value
  // deletes the variable, which gives a "not set" case.
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }

  // A copy would delete the variable at the end of its own life, while the original still needs
  // it.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
};

// Gives each test a bundle folder with a transcript, a host window and at most one view
// controller. A test starts an engine, pumps messages to let it work, then compares the transcript
// lines. Tests that need an engine that is not running use CreateEngine and destroy the engine
// themselves.
class EngineTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the engine shuts down while the window and
  // the bundle still exist.
  ~EngineTest() override {
    if (controller_ != nullptr) FlutterDesktopViewControllerDestroy(controller_);
  }

  // The properties struct holds bare pointers, so the strings behind them live in members of the
  // fixture. The engine copies them during the create call, which is why a later call may
  // overwrite them.
  FlutterDesktopEngineRef CreateEngine(const std::wstring& assets,
                                       std::vector<std::string> arguments = {}) {
    arguments_ = std::move(arguments);
    argv_.clear();
    // The pointers refer to the strings in arguments_, so they are collected only once that vector
    // has its final contents.
    for (const std::string& argument : arguments_) argv_.push_back(argument.c_str());
    icu_ = bundle_.folder() + L"\\icudtl.dat";
    aot_ = bundle_.folder() + L"\\app.so";
    FlutterDesktopEngineProperties properties = {};
    properties.assets_path = assets.c_str();
    properties.icu_data_path = icu_.c_str();
    properties.aot_library_path = aot_.c_str();
    properties.dart_entrypoint_argc = static_cast<int>(argv_.size());
    properties.dart_entrypoint_argv = argv_.empty() ? nullptr : argv_.data();
    return FlutterDesktopEngineCreate(&properties);
  }

  // Creates a running engine with its view, attached to the test window.
  FlutterDesktopEngineRef StartEngine(std::vector<std::string> arguments = {}) {
    FlutterDesktopEngineRef engine = CreateEngine(bundle_.assets_path(), std::move(arguments));
    // On success the controller owns the engine, and the ref returned below is merely borrowed. On
    // failure the engine is still the test's, so it is destroyed here.
    controller_ = FlutterDesktopViewControllerCreate(200, 100, engine);
    if (controller_ == nullptr) {
      ADD_FAILURE() << "the engine did not start";
      FlutterDesktopEngineDestroy(engine);
      return nullptr;
    }
    // The view has a window of its own, which must be placed in the host window, as a real host
    // does.
    window_.Attach(FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller_)));
    return engine;
  }

  // Called by tests and by the test window. Clearing the pointer keeps the fixture's destructor
  // from destroying the controller again.
  void DestroyController() {
    FlutterDesktopViewControllerDestroy(controller_);
    controller_ = nullptr;
  }

  // Pumps while it waits, because frames are presented from the message loop; a plain sleep would
  // hold up the very thing waited for.
  bool WaitForLine(const std::string& line) {
    return PumpUntil([&] { return bundle_.TranscriptHas(line); });
  }

  TestBundle bundle_;
  TestWindow window_{[this] { DestroyController(); }};
  FlutterDesktopViewControllerRef controller_ = nullptr;

 private:
  std::vector<std::string> arguments_;
  std::vector<const char*> argv_;
  std::wstring icu_;
  std::wstring aot_;
};

// ---- Start-up ---------------------------------------------------------------------------------

TEST_F(EngineTest, StartsWithAViewOnlyWhenTheAssetsFolderExists) {
  {
    // The engine writes the reason for a failed start on standard error, so the text is captured
    // to check it and to keep it out of the test output.
    StderrCapture stderr_capture;
    FlutterDesktopEngineRef engine = CreateEngine(bundle_.missing_assets_path());
    // A missing folder does not stop the engine from being created; it is found when the
    // controller tries to run it.
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(FlutterDesktopViewControllerCreate(200, 100, engine), nullptr);
    EXPECT_NE(stderr_capture.Text().find("no_such_assets\" does not exist"), std::string::npos)
        << stderr_capture.Text();
    // The engine stayed the caller's.
    EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
  }

  FlutterDesktopEngineRef engine = StartEngine();
  ASSERT_NE(controller_, nullptr);
  EXPECT_EQ(FlutterDesktopViewControllerGetEngine(controller_), engine);
  HWND view = FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller_));
  ASSERT_TRUE(IsWindow(view));
  // The view is inside the test window, so its topmost ancestor must be that window.
  EXPECT_EQ(GetAncestor(view, GA_ROOT), window_.hwnd());
  // A controller owns its engine: the engine cannot be destroyed alone, nor run twice.
  EXPECT_FALSE(FlutterDesktopEngineDestroy(engine));
  EXPECT_EQ(FlutterDesktopViewControllerCreate(200, 100, engine), nullptr);
  EXPECT_TRUE(WaitForLine("frame 1"));
}

// The same relative name is tried twice. First the folder exists in the working folder alone, and
// the start must fail; then it is made beside the executable as well, and the start must succeed.
TEST_F(EngineTest, ResolvesRelativeAssetsAgainstTheExecutableFolderNotTheWorkingFolder) {
  wchar_t executable[MAX_PATH];
  GetModuleFileNameW(nullptr, executable, MAX_PATH);
  std::wstring folder = executable;
  // Cuts the path at its last backslash, so C:\a\b.exe becomes C:\a.
  folder.resize(folder.find_last_of(L'\\'));
  // The process id keeps test processes running at the same time from sharing a folder beside the
  // executable.
  const std::wstring name = L"engine-test-assets-" + std::to_wstring(GetCurrentProcessId());
  SetCurrentDirectoryW(bundle_.folder().c_str());
  CreateDirectoryW((bundle_.folder() + L"\\" + name).c_str(), nullptr);  // the wrong one

  {
    StderrCapture quiet;
    FlutterDesktopEngineRef engine = CreateEngine(name);
    EXPECT_EQ(FlutterDesktopViewControllerCreate(200, 100, engine), nullptr);
    // The failed start left the engine with the test.
    FlutterDesktopEngineDestroy(engine);
  }
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + name).c_str(), nullptr));
  FlutterDesktopEngineRef engine = CreateEngine(name);
  controller_ = FlutterDesktopViewControllerCreate(200, 100, engine);
  EXPECT_NE(controller_, nullptr);
  // The engine is shut down before its assets folder is removed.
  DestroyController();
  RemoveDirectoryW((folder + L"\\" + name).c_str());
}

// ---- Registrars -------------------------------------------------------------------------------

std::vector<FlutterDesktopPluginRegistrarRef> destroyed_registrars;

// The destruction handler gets the registrar and no user data, so the record has to be a global,
// which the test clears before each round.
void RecordDestroyedRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  destroyed_registrars.push_back(registrar);
}

// Runs the same steps for an engine that ran and for one that did not, because registrars can be
// requested, and must be told of their end, in both cases.
TEST_F(EngineTest, KeepsOneRegistrarPerNameAndDestroysThemAtShutdown) {
  for (const bool run : {true, false}) {
    SCOPED_TRACE(run ? "shut down with the view controller" : "engine destroyed, never run");
    destroyed_registrars.clear();
    FlutterDesktopEngineRef engine = run ? StartEngine() : CreateEngine(bundle_.assets_path());
    FlutterDesktopPluginRegistrarRef first = FlutterDesktopEngineGetPluginRegistrar(engine, "A");
    FlutterDesktopPluginRegistrarRef second = FlutterDesktopEngineGetPluginRegistrar(engine, "B");
    FlutterDesktopPluginRegistrarRef again = FlutterDesktopEngineGetPluginRegistrar(engine, "A");
    // A registrar without a destruction handler is simply dropped.
    EXPECT_NE(FlutterDesktopEngineGetPluginRegistrar(engine, "C"), nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(StandinPluginRegistrarGetName(first), "A");
    EXPECT_STREQ(StandinPluginRegistrarGetName(second), "B");
    EXPECT_EQ(again, first);
    EXPECT_NE(second, first);
    EXPECT_EQ(FlutterDesktopPluginRegistrarGetMessenger(first),
              FlutterDesktopEngineGetMessenger(engine));
    // Set after all the requests: handlers are looked at when the engine shuts down, not when a
    // registrar is made.
    FlutterDesktopPluginRegistrarSetDestructionHandler(first, &RecordDestroyedRegistrar);
    FlutterDesktopPluginRegistrarSetDestructionHandler(second, &RecordDestroyedRegistrar);
    EXPECT_TRUE(destroyed_registrars.empty());

    if (run) {
      DestroyController();
    } else {
      EXPECT_TRUE(FlutterDesktopEngineDestroy(engine));
    }
    // The comparison covers order and number: "A" comes before "B", and once, although it was
    // requested twice.
    EXPECT_EQ(destroyed_registrars, (std::vector<FlutterDesktopPluginRegistrarRef>{first, second}));
  }
  // Both rounds write to one transcript, so the four requests appear twice. The repeated request
  // for "A" has a line of its own although it makes no new registrar.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("registrar "),
            (std::vector<std::string>{"registrar A", "registrar B", "registrar A", "registrar C",
                                      "registrar A", "registrar B", "registrar A", "registrar C"}));
  // One line for each engine, including the one that was not run.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("shutdown"),
            (std::vector<std::string>{"shutdown", "shutdown"}));
  EXPECT_EQ(StandinPluginRegistrarGetName(nullptr), nullptr);
}

// ---- Messages from the Dart side -------------------------------------------------------------

struct ReceivedMessage {
  std::string channel;
  std::vector<uint8_t> message;
  // Kept so that a test can answer after the callback has returned.
  const FlutterDesktopMessageResponseHandle* response_handle;
};

// A host handler that keeps every message; it answers with the message's own bytes when
// `echo` is set.
struct RecordingHandler {
  bool echo = true;
  std::vector<ReceivedMessage> received;

  // Static, so that its address fits the C callback type; the object itself comes in through
  // user_data.
  static void Callback(FlutterDesktopMessengerRef messenger, const FlutterDesktopMessage* message,
                       void* user_data) {
    auto* self = static_cast<RecordingHandler*>(user_data);
    // The bytes are copied out, because the tests look at them after the callback has returned.
    // With a size of 0 both ends of the range are equal and the vector is empty.
    self->received.push_back(
        {message->channel,
         std::vector<uint8_t>(message->message, message->message + message->message_size),
         message->response_handle});
    if (self->echo) {
      FlutterDesktopMessengerSendResponse(messenger, message->response_handle, message->message,
                                          message->message_size);
    }
  }
};

// Covers three sends: one that is echoed, one to a channel without a handler, and one with an
// empty message, which scripts and transcript both write as "-".
TEST_F(EngineTest, ScriptSendsReachHandlersAndTheRepliesAreTranscribed) {
  bundle_.WriteScript(
      "send orvane.test/echo 07026162\n"
      "send orvane.test/nobody 0102\n"
      "send orvane.test/echo -\n");
  FlutterDesktopEngineRef engine = StartEngine();
  RecordingHandler handler;
  // The handlers are set after the engine has started, so the test relies on the script not
  // sending before messages are pumped.
  FlutterDesktopMessengerSetCallback(FlutterDesktopEngineGetMessenger(engine), "orvane.test/echo",
                                     &RecordingHandler::Callback, &handler);
  // A handler set and cleared again answers nothing.
  FlutterDesktopMessengerSetCallback(FlutterDesktopEngineGetMessenger(engine), "orvane.test/nobody",
                                     &RecordingHandler::Callback, &handler);
  FlutterDesktopMessengerSetCallback(FlutterDesktopEngineGetMessenger(engine), "orvane.test/nobody",
                                     nullptr, nullptr);

  // Each send leads to a reply line, even where nobody answers, so three lines mean that the
  // script is through.
  ASSERT_TRUE(PumpUntil([&] { return bundle_.TranscriptLinesStartingWith("reply ").size() == 3; }));
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("reply "),
            (std::vector<std::string>{"reply orvane.test/echo 07026162",
                                      "reply orvane.test/nobody -", "reply orvane.test/echo -"}));
  // Two, not three: the handler that was removed from orvane.test/nobody did not run.
  ASSERT_EQ(handler.received.size(), 2u);
  EXPECT_EQ(handler.received[0].channel, "orvane.test/echo");
  EXPECT_EQ(handler.received[0].message, (std::vector<uint8_t>{0x07, 0x02, 0x61, 0x62}));
  EXPECT_TRUE(handler.received[1].message.empty());
}

TEST_F(EngineTest, ScriptWaitsForALateReplyAndTakesOnlyTheFirst) {
  bundle_.WriteScript(
      "send orvane.test/later 01\n"
      "send orvane.test/nobody -\n");
  FlutterDesktopEngineRef engine = StartEngine();
  FlutterDesktopMessengerRef messenger = FlutterDesktopEngineGetMessenger(engine);
  RecordingHandler handler;
  // Leaves the message unanswered, so the script has to wait on its first send.
  handler.echo = false;
  FlutterDesktopMessengerSetCallback(messenger, "orvane.test/later", &RecordingHandler::Callback,
                                     &handler);

  ASSERT_TRUE(PumpUntil([&] { return handler.received.size() == 1; }));
  ASSERT_TRUE(PumpPostedMessages());
  // No line at all, not even for the second send: the script does not go on until the first one is
  // answered.
  EXPECT_TRUE(bundle_.TranscriptLinesStartingWith("reply ").empty());

  const uint8_t first[] = {0x02};
  const uint8_t second[] = {0x03};
  FlutterDesktopMessengerSendResponse(messenger, handler.received[0].response_handle, first, 1);
  // A second answer through the same handle, with another byte so that the transcript would show
  // which one was taken.
  FlutterDesktopMessengerSendResponse(messenger, handler.received[0].response_handle, second, 1);
  ASSERT_TRUE(WaitForLine("reply orvane.test/nobody -"));
  // Pumps once more, to give a wrongly accepted second answer the chance to show up.
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("reply "),
            (std::vector<std::string>{"reply orvane.test/later 02", "reply orvane.test/nobody -"}));
}

TEST_F(EngineTest, AReplyAfterTheEngineHasGoneIsDropped) {
  bundle_.WriteScript("send orvane.test/later 01\n");
  FlutterDesktopEngineRef engine = StartEngine();
  RecordingHandler handler;
  handler.echo = false;
  // The test's own reference keeps the messenger alive after the engine has released its
  // reference; without it the calls after DestroyController could reach a deleted object.
  FlutterDesktopMessengerRef messenger =
      FlutterDesktopMessengerAddRef(FlutterDesktopEngineGetMessenger(engine));
  FlutterDesktopMessengerSetCallback(messenger, "orvane.test/later", &RecordingHandler::Callback,
                                     &handler);
  ASSERT_TRUE(PumpUntil([&] { return handler.received.size() == 1; }));
  EXPECT_TRUE(FlutterDesktopMessengerIsAvailable(messenger));

  DestroyController();
  EXPECT_FALSE(FlutterDesktopMessengerIsAvailable(messenger));
  const uint8_t late[] = {0x02};
  // The message was received while the engine ran, but its answer comes too late and must leave no
  // reply line. Sending now reports failure, and setting a handler must do no harm.
  FlutterDesktopMessengerSendResponse(messenger, handler.received[0].response_handle, late, 1);
  EXPECT_FALSE(FlutterDesktopMessengerSend(messenger, "orvane.test/any", late, 1));
  FlutterDesktopMessengerSetCallback(messenger, "orvane.test/later", &RecordingHandler::Callback,
                                     &handler);
  // Gives back the reference taken above; the messenger is not used after this.
  FlutterDesktopMessengerRelease(messenger);
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_TRUE(bundle_.TranscriptLinesStartingWith("reply ").empty());
}

TEST_F(EngineTest, BadScriptLinesAreReportedAndSkipped) {
  StderrCapture stderr_capture;
  // The two bad lines stand between good ones, so the replies to the first and third sends show
  // that the script went on past them. "0z" is bad because z is no hex digit.
  const std::wstring script = bundle_.WriteFile(L"bad.script",
                                                "send orvane.test/first -\n"
                                                "jump 12\n"
                                                "send orvane.test/second 0z\n"
                                                "send orvane.test/third -\n");
  // Has to be set before the engine starts, so that this script is run instead of the one in the
  // assets folder.
  SetEnvironmentVariableW(L"STANDIN_DART_SCRIPT", script.c_str());
  StartEngine();
  // Waits for the last line of the script, by which time both bad lines have been dealt with.
  ASSERT_TRUE(WaitForLine("reply orvane.test/third -"));
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("reply "),
            (std::vector<std::string>{"reply orvane.test/first -", "reply orvane.test/third -"}));
  const std::string errors = stderr_capture.Text();
  // The number after the file name is the script's line, counted from 1.
  EXPECT_NE(errors.find("bad.script:2: unknown command \"jump\""), std::string::npos) << errors;
  EXPECT_NE(errors.find("bad.script:3: bad hex \"0z\""), std::string::npos) << errors;
}

TEST_F(EngineTest, AnUnreadableScriptIsReportedAndTheEngineRunsOn) {
  StderrCapture stderr_capture;
  // No standin_main.script in the assets folder.
  FlutterDesktopEngineRef engine = StartEngine();
  // The report may come after StartEngine has returned, so the captured text is polled while
  // messages are pumped.
  EXPECT_TRUE(PumpUntil([&] {
    return stderr_capture.Text().find("standin_main.script: cannot read the script") !=
           std::string::npos;
  })) << stderr_capture.Text();
  ASSERT_TRUE(WaitForLine("frame 1"));
  // Still running: messages from the host reach the Dart side.
  EXPECT_TRUE(
      FlutterDesktopMessengerSend(FlutterDesktopEngineGetMessenger(engine), "ping", nullptr, 0));
  // Checked without pumping: the line is written during the send itself.
  EXPECT_TRUE(bundle_.TranscriptHas("message ping -"));
}

// ---- Messages from the host ------------------------------------------------------------------

TEST_F(EngineTest, HostMessagesReachTheDartSideAndGetOneEmptyReply) {
  // An engine that has not been run has a messenger, but no Dart side to receive anything, so the
  // send must return false.
  FlutterDesktopEngineRef idle = CreateEngine(bundle_.assets_path());
  const uint8_t bytes[] = {0x07, 0x01, 0x78};
  EXPECT_FALSE(FlutterDesktopMessengerSend(FlutterDesktopEngineGetMessenger(idle), "c", bytes, 3));
  FlutterDesktopEngineDestroy(idle);

  FlutterDesktopEngineRef engine = StartEngine();
  struct Replies {
    int count = 0;
    // Starts at a value that an empty reply must overwrite, so that 0 at the end proves that the
    // size was passed.
    size_t size = 99;
  } replies;
  // The lambda captures nothing, so it converts to the C function pointer; the record travels
  // through user_data instead.
  EXPECT_TRUE(FlutterDesktopMessengerSendWithReply(
      FlutterDesktopEngineGetMessenger(engine), "orvane.test/to_dart", bytes, 3,
      [](const uint8_t* data, size_t size, void* user_data) {
        auto* replies = static_cast<Replies*>(user_data);
        ++replies->count;
        replies->size = size;
      },
      &replies));
  EXPECT_TRUE(bundle_.TranscriptHas("message orvane.test/to_dart 070178"));
  ASSERT_TRUE(PumpUntil([&] { return replies.count > 0; }));
  // A second reply would arrive during this pumping and raise the count above 1.
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(replies.count, 1);
  EXPECT_EQ(replies.size, 0u);
}

// ---- Frames ----------------------------------------------------------------------------------

struct FrameCallbackRecord {
  TestBundle* bundle;
  std::vector<std::string> calls;  // the transcript's last frame line at each call
};

// Reads the transcript at the moment of the call, which shows the frame that had been recorded by
// then. "no frame" would mean that the callback ran too early.
void RecordFrameCallback(void* user_data) {
  auto* record = static_cast<FrameCallbackRecord*>(user_data);
  const std::vector<std::string> frames = record->bundle->TranscriptLinesStartingWith("frame ");
  record->calls.push_back(frames.empty() ? "no frame" : frames.back());
}

TEST_F(EngineTest, NextFrameCallbackRunsOnceAfterTheNextFrame) {
  FlutterDesktopEngineRef engine = StartEngine();
  FrameCallbackRecord replaced{&bundle_, {}};
  FrameCallbackRecord record{&bundle_, {}};
  // Still waiting when the next call replaces it, so this record must stay empty to the end.
  FlutterDesktopEngineSetNextFrameCallback(engine, &RecordFrameCallback, &replaced);
  FlutterDesktopEngineSetNextFrameCallback(engine, &RecordFrameCallback, &record);
  ASSERT_TRUE(PumpUntil([&] { return !record.calls.empty(); }));
  // The frame's line is already in the transcript when the callback runs.
  EXPECT_EQ(record.calls, std::vector<std::string>{"frame 1"});

  // Makes a second frame with no callback set. The count must stay at 1, because a callback is
  // used up by its first call.
  FlutterDesktopViewControllerForceRedraw(controller_);
  ASSERT_TRUE(WaitForLine("frame 2"));
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(record.calls.size(), 1u);
  EXPECT_TRUE(replaced.calls.empty());

  // Set after a frame: waits for the next one.
  FlutterDesktopEngineSetNextFrameCallback(engine, &RecordFrameCallback, &record);
  // Pumping without a pending frame must not set the callback off; it takes the redraw below.
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(record.calls.size(), 1u);
  FlutterDesktopViewControllerForceRedraw(controller_);
  ASSERT_TRUE(PumpUntil([&] { return record.calls.size() == 2; }));
  EXPECT_EQ(record.calls[1], "frame 3");
}

// Compares the sizes in the transcript with what Windows says about the same window.
TEST_F(EngineTest, FirstFrameReportsTheWindowAndViewSizes) {
  StartEngine();
  ASSERT_TRUE(WaitForLine("frame 1"));
  RECT outer;
  GetWindowRect(window_.hwnd(), &outer);
  RECT client;
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The outer
  // rectangle is in screen coordinates and needs subtraction: 10, 20, 310, 220 is written as
  // "window 10 20 300 200".
  GetClientRect(window_.hwnd(), &client);
  const std::vector<std::string> lines = bundle_.TranscriptLines();
  const auto window_line =
      std::find(lines.begin(), lines.end(),
                "window " + std::to_string(outer.left) + " " + std::to_string(outer.top) + " " +
                    std::to_string(outer.right - outer.left) + " " +
                    std::to_string(outer.bottom - outer.top));
  const auto view_line =
      std::find(lines.begin(), lines.end(),
                "view " + std::to_string(client.right) + " " + std::to_string(client.bottom));
  const auto frame_line = std::find(lines.begin(), lines.end(), "frame 1");
  ASSERT_NE(window_line, lines.end());
  ASSERT_NE(view_line, lines.end());
  // The iterators point into one vector, so comparing them compares line positions: window, then
  // view, then frame.
  EXPECT_LT(window_line, view_line);
  EXPECT_LT(view_line, frame_line);
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("window ").size(), 1u);
  // The handle is written as a decimal number.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("window-handle "),
            std::vector<std::string>{"window-handle " +
                                     std::to_string(reinterpret_cast<uintptr_t>(window_.hwnd()))});
}

TEST_F(EngineTest, FirstFrameReportsTheTitleAndWhetherTheViewHasTheFocus) {
  // Both rounds use one window and one transcript, so the second round waits for a total of two
  // focus lines.
  for (const bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "view focused" : "view not focused");
    StartEngine();
    // The focus is set before any messages are pumped, so that the first frame already sees it.
    if (focused) SetFocus(FlutterDesktopViewGetHWND(FlutterDesktopViewControllerGetView(controller_)));
    const size_t frames = focused ? 2 : 1;
    ASSERT_TRUE(
        PumpUntil([&] { return bundle_.TranscriptLinesStartingWith("focus ").size() == frames; }));
    // The next round's StartEngine overwrites controller_, so this engine has to go first.
    DestroyController();
  }
  // The test window's title, "engine test", as UTF-8 hex.
  const std::string title = "title 656e67696e652074657374";
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("title "), (std::vector<std::string>{title, title}));
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("focus "),
            (std::vector<std::string>{"focus 0", "focus 1"}));
}

// ---- Options ---------------------------------------------------------------------------------

TEST_F(EngineTest, EarlyFirstFrameComesBeforeTheCallbackAndTheEngineIdlesUntilARedraw) {
  // The engine reads its options when it is created, so the variable is set before StartEngine.
  ScopedVariable early(L"STANDIN_FIRST_FRAME", L"early");
  // These commands give the Dart side something to do after the first frame; such activity would
  // otherwise make a frame pending.
  bundle_.WriteScript("args\nsleep 0\n");
  FlutterDesktopEngineRef engine = StartEngine();
  // Presented before the view controller came back.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("frame "), std::vector<std::string>{"frame 1"});
  FrameCallbackRecord record{&bundle_, {}};
  // Set after frame 1 was presented, so it waits for a frame that does not come by itself while
  // frames are held.
  FlutterDesktopEngineSetNextFrameCallback(engine, &RecordFrameCallback, &record);
  // The Dart side's activity makes no frame while the engine idles.
  ASSERT_TRUE(WaitForLine("args 0"));
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_TRUE(record.calls.empty());
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("frame "), std::vector<std::string>{"frame 1"});

  // The forced redraw ends the holding and makes frame 2, which finally runs the waiting callback.
  FlutterDesktopViewControllerForceRedraw(controller_);
  ASSERT_TRUE(PumpUntil([&] { return !record.calls.empty(); }));
  EXPECT_EQ(record.calls, std::vector<std::string>{"frame 2"});
  // Frames as usual from then on: a message for the Dart side makes one.
  EXPECT_TRUE(
      FlutterDesktopMessengerSend(FlutterDesktopEngineGetMessenger(engine), "ping", nullptr, 0));
  EXPECT_TRUE(WaitForLine("frame 3"));
}

TEST_F(EngineTest, TopLevelMessagesAreConsumedOnlyWhenAsked) {
  // The cast gives both elements of the list the same type. With a null option the variable is not
  // set, and no message may be consumed.
  for (const wchar_t* option : {static_cast<const wchar_t*>(nullptr), L" 0x1D,5 "}) {
    SCOPED_TRACE(option == nullptr ? "no option" : "WM_FONTCHANGE and WM_SIZE consumed");
    ScopedVariable consumed(L"STANDIN_CONSUME_MESSAGES", option);
    StartEngine();
    // WM_FONTCHANGE is 0x1D, which is 29, and WM_SIZE is 5, so both are in the option. WM_CLOSE is
    // 16 and is not.
    for (const UINT message : {WM_FONTCHANGE, WM_SIZE, WM_CLOSE}) {
      const bool consumes = option != nullptr && message != WM_CLOSE;
      // Must still be 99 when the message is not consumed, which shows that the result was left
      // alone.
      LRESULT result = 99;
      EXPECT_EQ(FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, window_.hwnd(),
                                                                     message, 0, 0, &result),
                consumes)
          << message;
      EXPECT_EQ(result, consumes ? 0 : 99) << message;
    }
    DestroyController();
  }
  // Both lines come from the second round. The numbers are in decimal, although one was given in
  // hexadecimal.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("consumed "),
            (std::vector<std::string>{"consumed 29", "consumed 5"}));
}

// ---- Script: arguments and close --------------------------------------------------------------

TEST_F(EngineTest, ScriptReportsArgumentsAndCloseEndsTheHostLoop) {
  bundle_.WriteScript("args\nclose\n");
  // Covers a space, an empty argument and a character outside ASCII. In the transcript, "b c"
  // becomes 622063, the empty one "-", and the last its two UTF-8 bytes, c3a9.
  StartEngine({"a", "b c", "", "\xC3\xA9"});
  EXPECT_TRUE(RunMessageLoop());
  EXPECT_TRUE(window_.destroyed());
  EXPECT_EQ(controller_, nullptr);  // destroyed by the window, as the host does
  // The prefix "arg" matches the count line "args 4" as well as the line of each argument.
  std::vector<std::string> lines = bundle_.TranscriptLinesStartingWith("arg");
  EXPECT_EQ(lines, (std::vector<std::string>{"args 4", "arg 0 61", "arg 1 622063", "arg 2 -",
                                             "arg 3 c3a9"}));
}

}  // namespace

namespace {

TEST(EngineDpiTest, MonitorDpiFallsBackTo96) {
  // A null monitor takes the fallback without asking Windows.
  EXPECT_EQ(FlutterDesktopGetDpiForMonitor(nullptr), 96u);
  // The exact value depends on the machine, so the test sets only a lower bound of 48.
  const UINT dpi =
      FlutterDesktopGetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  EXPECT_GE(dpi, 96u / 2);  // a real monitor's effective DPI, whatever the prefix is set to
}

}  // namespace
