/*
 * Checks the image reader against small PE files built in memory. One test parses a good image and
 * then damaged variants of it with the same object; the other writes a function table into the
 * section's content and looks up addresses at the edges of its ranges.
 */
#include "crash_inspect/pe_image.h"

#include <gtest/gtest.h>

#include "crash_inspect/testing/synthetic_pe_image.h"

namespace crash_inspect {
namespace {

TEST(PeImageTest, RefusesWhatIsNoX64Image) {
  SyntheticPeImage pe;
  pe.content.assign(16, 0);
  std::vector<uint8_t> bytes = BuildPeImage(pe);
  PeImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(bytes, &error)) << error;
  EXPECT_EQ(image.time_stamp(), 0x5F000000u);
  EXPECT_EQ(image.size_of_image(), 0x2000u);
  EXPECT_EQ(image.image_base(), 0x140000000u);

  // The machine field, low byte first: 0x014C is 32-bit x86.
  std::vector<uint8_t> i386 = bytes;
  i386[0x44] = 0x4C;
  i386[0x45] = 0x01;
  EXPECT_FALSE(image.Parse(i386, &error));
  EXPECT_EQ(error, "not a 64-bit x64 image");
  // Cut inside the optional header, after its magic but before the image base.
  EXPECT_FALSE(image.Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 0x60), &error));
  EXPECT_FALSE(image.Parse({'M', 'Z'}, &error));
  EXPECT_EQ(error, "not a Windows executable or library (no PE header)");
}

// Each function's range is [begin, end): the first byte after it belongs to the next function
// or to none (a gap between two functions, or past the table's last).
TEST(PeImageTest, FindsTheFunctionWhoseRangeHoldsAnAddress) {
  SyntheticPeImage pe;
  pe.content.assign(0x100, 0);
  const uint32_t table[][3] = {
      {0x1100, 0x1180, 0x1040}, {0x1200, 0x1300, 0x1050}, {0x1300, 0x1340, 0x1060}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 4; ++k) {
        // Stored low byte first, 12 bytes per entry: the 0x1050 of the second entry starts at 12 +
        // 8 = 20.
        pe.content[12 * i + 4 * j + k] = static_cast<uint8_t>(table[i][j] >> (8 * k));
      }
    }
  }
  pe.function_table = kSyntheticSectionRva;
  pe.function_count = 3;
  PeImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(BuildPeImage(pe), &error)) << error;
  // For 0x1180 the search tries entry 1 (begins later), then entry 0 (ends there), and finds
  // nothing. For 0x1300 it passes entry 1, whose end is exclusive, and takes entry 2.
  const struct {
    uint32_t rva;
    int function;  // index in the table, or -1
  } cases[] = {
      {0x10FF, -1}, {0x1100, 0}, {0x117F, 0}, {0x1180, -1}, {0x11FF, -1},
      {0x1200, 1},  {0x12FF, 1}, {0x1300, 2}, {0x133F, 2},  {0x1340, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rva);
    RuntimeFunction function;
    ASSERT_EQ(image.FindFunction(c.rva, &function), c.function >= 0);
    if (c.function < 0) continue;
    EXPECT_EQ(function.begin, table[c.function][0]);
    EXPECT_EQ(function.end, table[c.function][1]);
    EXPECT_EQ(function.unwind_info, table[c.function][2]);
  }
}

}  // namespace
}  // namespace crash_inspect
