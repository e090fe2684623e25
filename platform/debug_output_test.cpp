/*
 * Checks that an installed observer receives each text in order, the empty one included, and that
 * installing nullptr stops the delivery. The captureless lambda reaches its results through the
 * static vector in Observed().
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cairn {
namespace {

std::vector<std::string>& Observed() {
  static std::vector<std::string> texts;
  return texts;
}

TEST(DebugOutputTest, ObserverSeesEachTextUntilRemoved) {
  Observed().clear();
  SetDebugOutputObserverForTesting([](const char* text) { Observed().push_back(text); });
  WriteDebugOutput("WARNING: first");
  WriteDebugOutput("");
  SetDebugOutputObserverForTesting(nullptr);
  WriteDebugOutput("not observed");
  EXPECT_EQ(Observed(), (std::vector<std::string>{"WARNING: first", ""}));
}

}  // namespace
}  // namespace cairn
