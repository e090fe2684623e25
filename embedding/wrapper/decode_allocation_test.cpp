// What decoding a malformed message allocates: a count or size that the bytes left cannot hold
// is refused before anything is allocated for it, so a message of a few bytes never asks for
// gigabytes. An allocation failure would be caught and the message refused all the same, so
// only the allocations themselves show the fault: this program replaces the global operator
// new to record the largest request (and refuses, without allocating, any beyond 1 MiB).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "flutter/hex_bytes.h"
#include "flutter/standard_message_codec.h"
#include "gtest/gtest.h"

namespace {

std::atomic<size_t> largest_request{0};
constexpr size_t kRefusedAbove = size_t{1} << 20;

}  // namespace

void* operator new(size_t size) {
  size_t largest = largest_request.load();
  while (size > largest && !largest_request.compare_exchange_weak(largest, size)) {
  }
  if (size > kRefusedAbove) throw std::bad_alloc();
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// GCC cannot see that these pair with the operator new above, which allocates with malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace flutter {
namespace {

using testing::HexBytes;

TEST(DecodeAllocationTest, CountsBeyondTheMessageAllocateNothingLarge) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"list count", HexBytes("0c ff ff ff ff ff")},
      {"list count in a list", HexBytes("0c 01 0c ff ff ff ff 7f")},
      {"map count", HexBytes("0d ff ff ff ff ff")},
      {"string size", HexBytes("07 ff ff ff ff ff")},
      {"bytes size", HexBytes("08 ff ff ff ff ff")},
      {"int32 list count", HexBytes("09 ff ff ff ff ff 00 00")},
      {"int64 list count", HexBytes("0a ff ff ff ff ff 00 00")},
      {"float64 list count", HexBytes("0b ff ff ff ff ff 00 00")},
      {"float32 list count", HexBytes("0e ff ff ff ff ff 00 00")},
  };
  for (const auto& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    largest_request.store(0);
    EXPECT_EQ(StandardMessageCodec::GetInstance().DecodeMessage(test_case.bytes), nullptr);
    EXPECT_LT(largest_request.load(), size_t{4096});
  }
}

}  // namespace
}  // namespace flutter
