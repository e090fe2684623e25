/*
 * Checks that a wrapped function runs on every Run, throws when empty, and is released when its
 * wrapper is deleted through a base pointer.
 */
#include "scheduler/callback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace cairn {
namespace callback {
namespace {

TEST(CallbackStdFunctionTest, RunCallsTheFunctionEachTime) {
  int calls = 0;
  CallbackStdFunction callback([&calls] { ++calls; });
  callback.Run();
  callback.Run();
  EXPECT_EQ(calls, 2);
}

TEST(CallbackStdFunctionTest, EmptyFunctionRaisesBadFunctionCall) {
  CallbackStdFunction callback{std::function<void()>()};
  EXPECT_THROW(callback.Run(), std::bad_function_call);
}

TEST(CallbackStdFunctionTest, DestructionThroughTheBaseReleasesTheFunction) {
  auto captured = std::make_shared<int>(0);
  std::unique_ptr<Callback> callback =
      std::make_unique<CallbackStdFunction>([captured] { ++*captured; });
  // One reference is the local pointer, the other the lambda's copy, which reset drops through the
  // virtual base destructor.
  EXPECT_EQ(captured.use_count(), 2);
  callback.reset();
  EXPECT_EQ(captured.use_count(), 1);
}

}  // namespace
}  // namespace callback
}  // namespace cairn
