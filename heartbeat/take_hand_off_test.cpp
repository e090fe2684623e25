#include "heartbeat/take_hand_off.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace cairn {
namespace heartbeat {
namespace {

// Each interleaving of the caller's wait ending (Await with 0 ms, which only looks) and the
// job's steps, in one thread: what the caller receives and whether the job may clear. The
// caller's wait can also end (kWaitEnds: nothing settled yet) with the job's steps coming
// before the caller looks at the answer (kCallerLooks).
TEST(TakeHandOffTest, WhoeverComesSecondDecides) {
  enum Step { kCallerGivesUp, kWaitEnds, kCallerLooks, kOffer, kSettleCleared, kSettleFailed };
  const struct {
    const char* name;
    std::vector<Step> steps;
    const char* received;
    bool offer_accepted;
  } cases[] = {
      {"answer settled before the wait ends", {kOffer, kSettleCleared, kCallerGivesUp}, "a", true},
      {"clear failed before the wait ends", {kOffer, kSettleFailed, kCallerGivesUp}, "", true},
      {"wait ends during the clear", {kOffer, kCallerGivesUp, kSettleCleared}, "a", true},
      {"wait ends during a clear that fails", {kOffer, kCallerGivesUp, kSettleFailed}, "a", true},
      {"wait ends before the offer", {kCallerGivesUp, kOffer, kSettleCleared}, "", false},
      {"nothing offered", {kSettleFailed, kCallerGivesUp}, "", false},
      {"settled between the wait's end and the look",
       {kOffer, kWaitEnds, kSettleCleared, kCallerLooks}, "a", true},
      {"offered and settled between the wait's end and the look",
       {kWaitEnds, kOffer, kSettleCleared, kCallerLooks}, "a", true},
      {"offered between the wait's end and the look",
       {kWaitEnds, kOffer, kCallerLooks, kSettleCleared}, "a", true},
      {"clear failed between the wait's end and the look",
       {kOffer, kWaitEnds, kSettleFailed, kCallerLooks}, "", true},
      {"nothing offered between the wait's end and the look",
       {kWaitEnds, kSettleFailed, kCallerLooks}, "", false},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    TakeHandOff hand_off;
    std::string received = "unset";
    bool offered = false;
    bool settled_in_wait = true;
    for (const Step step : test_case.steps) {
      switch (step) {
        case kCallerGivesUp:
          received = hand_off.Await(0);
          break;
        case kWaitEnds:
          settled_in_wait = hand_off.WaitForSettled(0);
          ASSERT_FALSE(settled_in_wait);
          break;
        case kCallerLooks:
          received = hand_off.Collect(settled_in_wait);
          break;
        case kOffer:
          offered = hand_off.Offer("a");
          break;
        case kSettleCleared:
          hand_off.Settle(true);
          break;
        case kSettleFailed:
          hand_off.Settle(false);
          break;
      }
    }
    EXPECT_EQ(received, test_case.received);
    EXPECT_EQ(offered, test_case.offer_accepted);
  }
}

// The caller on one thread waits without practical limit for the job on another.
TEST(TakeHandOffTest, WaitingCallerReceivesTheSettledAnswer) {
  TakeHandOff hand_off;
  std::thread job([&] {
    if (hand_off.Offer("answer")) hand_off.Settle(true);
  });
  EXPECT_EQ(hand_off.Await(120000), "answer");
  job.join();
}

}  // namespace
}  // namespace heartbeat
}  // namespace cairn
