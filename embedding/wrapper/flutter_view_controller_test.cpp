// Window tests of DartProject, FlutterEngine and FlutterViewController over the engine library.

#include "flutter/flutter_view_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "flutter/dart_project.h"

namespace flutter {
namespace {

using orvane_engine_testing::PumpPostedMessages;
using orvane_engine_testing::PumpUntil;
using orvane_engine_testing::StderrCapture;
using orvane_engine_testing::TestBundle;
using orvane_engine_testing::TestWindow;

// Cuts each wide character to one char, so it suits only ASCII text such as the paths compared
// here.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(DartProjectTest, FormsTheThreeBundlePathsFromTheFolder) {
  DartProject project(L"data");
  EXPECT_EQ(Narrow(project.assets_path()), "data\\flutter_assets");
  EXPECT_EQ(Narrow(project.icu_data_path()), "data\\icudtl.dat");
  EXPECT_EQ(Narrow(project.aot_library_path()), "data\\app.so");
  EXPECT_TRUE(project.dart_entrypoint_arguments().empty());
  project.set_dart_entrypoint_arguments({"a", "b c"});
  EXPECT_EQ(project.dart_entrypoint_arguments(), (std::vector<std::string>{"a", "b c"}));
}

// Holds the bundle, controller and window of one test. Members are destroyed in reverse order, so
// the window goes first and the bundle, whose folder the engine was given, goes last.
class FlutterViewControllerTest : public ::testing::Test {
 protected:
  // A project whose data folder is the test bundle, so its assets folder exists.
  DartProject Project() const { return DartProject(bundle_.folder()); }

  TestBundle bundle_;
  std::unique_ptr<FlutterViewController> controller_;
  // The function given to the window resets controller_, so the window must be declared after it:
  // then controller_ still exists for as long as the window can call the function.
  TestWindow window_{[this] { controller_.reset(); }};
};

TEST_F(FlutterViewControllerTest, HasAViewOnlyWhenTheEngineRuns) {
  {
    StderrCapture quiet;
    FlutterViewController failed(200, 100, DartProject(bundle_.folder() + L"\\missing"));
    // A non-null engine with a null view means the engine handle was created but the controller
    // was not: the constructor returned before making the view.
    EXPECT_NE(failed.engine(), nullptr);  // an engine that never ran
    EXPECT_EQ(failed.view(), nullptr);
    EXPECT_EQ(failed.HandleTopLevelWindowProc(window_.hwnd(), WM_SIZE, 0, 0), std::nullopt);
    failed.ForceRedraw();  // harmless
  }

  DartProject project = Project();
  // The second argument is one accented letter as two UTF-8 bytes. The transcript shows arguments
  // in hex, so x appears as 78 and this one as c3a9.
  project.set_dart_entrypoint_arguments({"x", "\xC3\xA9"});
  bundle_.WriteScript("args\n");
  controller_ = std::make_unique<FlutterViewController>(200, 100, project);
  ASSERT_NE(controller_->engine(), nullptr);
  ASSERT_NE(controller_->view(), nullptr);
  EXPECT_TRUE(IsWindow(controller_->view()->GetNativeWindow()));
  // The stand-in consumes no top-level message: the window handles them all.
  EXPECT_EQ(controller_->HandleTopLevelWindowProc(window_.hwnd(), WM_FONTCHANGE, 0, 0),
            std::nullopt);
  // Waits for the last argument line, so the earlier ones are already there when the whole list is
  // compared.
  ASSERT_TRUE(PumpUntil([&] { return bundle_.TranscriptHas("arg 1 c3a9"); }));
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("arg"),
            (std::vector<std::string>{"args 2", "arg 0 78", "arg 1 c3a9"}));
}

TEST_F(FlutterViewControllerTest, NextFrameCallbackRunsOnceAfterAForcedRedraw) {
  controller_ = std::make_unique<FlutterViewController>(200, 100, Project());
  ASSERT_NE(controller_->view(), nullptr);
  window_.Attach(controller_->view()->GetNativeWindow());
  // Frame 1 and the messages left after it are drained first; otherwise that frame could use up
  // the callback set below.
  ASSERT_TRUE(PumpUntil([&] { return bundle_.TranscriptHas("frame 1"); }));
  ASSERT_TRUE(PumpPostedMessages());

  // As the host does: the first frame is already past when the callback is set.
  std::vector<std::string> calls;
  controller_->engine()->SetNextFrameCallback([&] {
    calls.push_back(bundle_.TranscriptLinesStartingWith("frame ").back());
  });
  controller_->ForceRedraw();
  ASSERT_TRUE(PumpUntil([&] { return !calls.empty(); }));
  // A second redraw produces frame 3 with no new callback set. If the callback were not dropped
  // after its first run, calls would hold two entries.
  controller_->ForceRedraw();
  ASSERT_TRUE(PumpUntil([&] { return bundle_.TranscriptHas("frame 3"); }));
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_EQ(calls, std::vector<std::string>{"frame 2"});
}

TEST_F(FlutterViewControllerTest, DestroyingTheControllerBeforeAFrameDropsTheCallback) {
  bool called = false;
  controller_ = std::make_unique<FlutterViewController>(200, 100, Project());
  controller_->engine()->SetNextFrameCallback([&] { called = true; });
  // No messages were pumped since the callback was set. Pumping after the reset gives anything
  // still queued its chance to run, which would reach a destroyed engine wrapper if the callback
  // were still registered.
  controller_.reset();
  ASSERT_TRUE(PumpPostedMessages());
  EXPECT_FALSE(called);
}

TEST_F(FlutterViewControllerTest, ReloadSystemFontsReachesTheEngine) {
  controller_ = std::make_unique<FlutterViewController>(200, 100, Project());
  controller_->engine()->ReloadSystemFonts();
  controller_->engine()->ReloadSystemFonts();
  // Nothing is pumped before this check, so both calls must have been recorded by the time they
  // returned, and the two are not merged into one.
  EXPECT_EQ(bundle_.TranscriptLinesStartingWith("fonts "),
            (std::vector<std::string>{"fonts 1", "fonts 2"}));
}

}  // namespace
}  // namespace flutter
