/** @file
  The QTG SSDT as bytes: its header, its size, and a caller's buffer that is
  too short or misaligned. What the AML does is QtgSsdtAcpiexecTest's.
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FaultGuard.h"
#include "FuzzSupport.h"
#include "QtgSsdt.h"

namespace {

uint32_t
Le32 (const std::vector<uint8_t> &Bytes, size_t At)
{
  return (uint32_t)Bytes[At] | ((uint32_t)Bytes[At + 1] << 8) | ((uint32_t)Bytes[At + 2] << 16) | ((uint32_t)Bytes[At + 3] << 24);
}

std::vector<uint32_t>
Widest ()
{
  return std::vector<uint32_t> (255, 0xFFFFFFFF);
}

struct HeaderCase {
  const char           *Name;
  std::vector<uint32_t> Bandwidths;
};

void
PrintTo (const HeaderCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class QtgSsdtHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// The header of every table: SSDT revision 2 with the platform's OEM id, the
// table id, a length that is the returned size and a zero byte sum, within
// QTG_SSDT_MAX_SIZE; bytes past the table keep the caller's fill.
TEST_P (QtgSsdtHeaderTest, Header)
{
  const HeaderCase    &Case = GetParam ();
  std::vector<uint8_t> Bytes (QTG_SSDT_MAX_SIZE + 64, 0xCC);
  UINT32               Size = QtgSsdtBuild (Case.Bandwidths.data (), (UINT8)Case.Bandwidths.size (), Bytes.data (), (UINT32)Bytes.size ());
  ASSERT_GT (Size, 36u);
  ASSERT_LE (Size, (UINT32)QTG_SSDT_MAX_SIZE);

  EXPECT_EQ (std::string (Bytes.begin (), Bytes.begin () + 4), "SSDT");
  EXPECT_EQ (Le32 (Bytes, 4), Size);
  EXPECT_EQ (Bytes[8], 2);
  EXPECT_EQ (std::string (Bytes.begin () + 10, Bytes.begin () + 16), "CXLQMU");
  EXPECT_EQ (std::string (Bytes.begin () + 16, Bytes.begin () + 24), "CXLQTG  ");
  EXPECT_EQ (std::string (Bytes.begin () + 16, Bytes.begin () + 24), QTG_SSDT_OEM_TABLE_ID);
  EXPECT_EQ (Le32 (Bytes, 24), 1u);
  EXPECT_EQ (std::string (Bytes.begin () + 28, Bytes.begin () + 32), "CXLQ");
  EXPECT_EQ (Le32 (Bytes, 32), 1u);
  uint8_t Sum = 0;
  for (UINT32 Index = 0; Index < Size; Index++) {
    Sum = (uint8_t)(Sum + Bytes[Index]);
  }

  EXPECT_EQ (Sum, 0);
  EXPECT_EQ (std::vector<uint8_t> (Bytes.begin () + Size, Bytes.end ()), std::vector<uint8_t> (Bytes.size () - Size, 0xCC));
}

INSTANTIATE_TEST_SUITE_P (
  Tables,
  QtgSsdtHeaderTest,
  ::testing::Values (
    HeaderCase{ "Empty", {} },
    HeaderCase{ "One", { 1000 } },
    HeaderCase{ "ZeroAndOne", { 0, 1 } },
    HeaderCase{ "Three", { 4000, 1000, 500 } },
    HeaderCase{ "Widest255", Widest () }
  ),
  [] (const ::testing::TestParamInfo<HeaderCase> &Info) { return std::string (Info.param.Name); }
);

// The bound is reached exactly by 255 bandwidths of 32-bit constants, and
// tables of smaller values or fewer entries are smaller.
TEST (QtgSsdtSizeTest, MaxSizeIsTheWidestTable)
{
  std::vector<uint8_t>  Bytes (QTG_SSDT_MAX_SIZE);
  std::vector<uint32_t> Table = Widest ();
  EXPECT_EQ (QtgSsdtBuild (Table.data (), 255, Bytes.data (), (UINT32)Bytes.size ()), (UINT32)QTG_SSDT_MAX_SIZE);
  std::vector<uint32_t> Words (255, 0xFFFF);
  UINT32                WordSize = QtgSsdtBuild (Words.data (), 255, Bytes.data (), (UINT32)Bytes.size ());
  EXPECT_EQ (WordSize, (UINT32)QTG_SSDT_MAX_SIZE - 255 * 2);
  UINT32 Fewer = QtgSsdtBuild (Table.data (), 254, Bytes.data (), (UINT32)Bytes.size ());
  EXPECT_EQ (Fewer, (UINT32)QTG_SSDT_MAX_SIZE - 5);
}

struct CapacityCase {
  const char *Name;
  int         Delta;     // Capacity = the table's size + Delta,
  bool        Absolute;  // or Delta itself
};

void
PrintTo (const CapacityCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class QtgSsdtCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

// With the buffer's last byte right before an unreadable page: a capacity
// one short or less gives 0 and leaves the buffer as it was; the exact size
// writes the table and nothing past it.
TEST_P (QtgSsdtCapacityTest, BufferEndsAtAGuardPage)
{
  const CapacityCase         &Case  = GetParam ();
  const std::vector<uint32_t> Table = { 4000, 1000, 500, 70000, 0 };
  std::vector<uint8_t>        Reference (QTG_SSDT_MAX_SIZE);
  UINT32                      Size = QtgSsdtBuild (Table.data (), (UINT8)Table.size (), Reference.data (), (UINT32)Reference.size ());
  ASSERT_GT (Size, 0u);
  Reference.resize (Size);

  const UINT32 Capacity = Case.Absolute ? (UINT32)Case.Delta : (UINT32)((int)Size + Case.Delta);
  ASSERT_LE (Capacity, (UINT32)QTG_SSDT_MAX_SIZE);
  CxlFuzz::GuardedRegion Region (QTG_SSDT_MAX_SIZE);
  std::vector<uint8_t>   Fill (Capacity, 0xCC);
  uint8_t               *Buffer = Region.PlaceAtEnd (Fill);
  UINT32                 Got    = 0xEEEEEEEE;
  ASSERT_TRUE (CxlTest::RunCatchingFaults ("QtgSsdtBuild", [&] () { Got = QtgSsdtBuild (Table.data (), (UINT8)Table.size (), Buffer, Capacity); }));
  std::vector<uint8_t> After (Buffer, Buffer + Capacity);
  if (Capacity < Size) {
    EXPECT_EQ (Got, 0u);
    EXPECT_EQ (After, Fill);
  } else {
    EXPECT_EQ (Got, Size);
    EXPECT_EQ (After, Reference);
  }
}

INSTANTIATE_TEST_SUITE_P (
  Capacities,
  QtgSsdtCapacityTest,
  ::testing::Values (
    CapacityCase{ "Exact", 0, false },
    CapacityCase{ "OneShort", -1, false },
    CapacityCase{ "HeaderOnly", 36, true },
    CapacityCase{ "Zero", 0, true }
  ),
  [] (const ::testing::TestParamInfo<CapacityCase> &Info) { return std::string (Info.param.Name); }
);

// A missing buffer, or missing bandwidths for a non-empty table, is
// refused; an empty table needs no bandwidths.
TEST (QtgSsdtArgumentTest, NullPointers)
{
  std::vector<uint8_t> Bytes (QTG_SSDT_MAX_SIZE, 0xCC);
  const UINT32         One = 1000;
  EXPECT_EQ (QtgSsdtBuild (&One, 1, nullptr, QTG_SSDT_MAX_SIZE), 0u);
  EXPECT_EQ (QtgSsdtBuild (nullptr, 1, Bytes.data (), (UINT32)Bytes.size ()), 0u);
  EXPECT_EQ (Bytes, std::vector<uint8_t> (QTG_SSDT_MAX_SIZE, 0xCC));
  EXPECT_GT (QtgSsdtBuild (nullptr, 0, Bytes.data (), (UINT32)Bytes.size ()), 36u);
}

// A buffer at an odd address gets the same bytes, and so does a second
// build: the table depends on the bandwidths alone.
TEST (QtgSsdtArgumentTest, UnalignedBufferSameBytes)
{
  const std::vector<uint32_t> Table = { 1, 300, 70000, 0xFFFFFFFF };
  std::vector<uint8_t>        Aligned (QTG_SSDT_MAX_SIZE);
  UINT32                      Size = QtgSsdtBuild (Table.data (), 4, Aligned.data (), (UINT32)Aligned.size ());
  ASSERT_GT (Size, 0u);
  std::vector<uint8_t> Odd (QTG_SSDT_MAX_SIZE + 3, 0xCC);
  ASSERT_EQ (QtgSsdtBuild (Table.data (), 4, Odd.data () + 3, QTG_SSDT_MAX_SIZE), Size);
  EXPECT_EQ (0, std::memcmp (Aligned.data (), Odd.data () + 3, Size));
  EXPECT_EQ (std::vector<uint8_t> (Odd.begin (), Odd.begin () + 3), std::vector<uint8_t> (3, 0xCC));
}

}  // namespace
