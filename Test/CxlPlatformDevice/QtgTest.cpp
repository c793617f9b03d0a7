/** @file
  The QTG query through the protocol: which QTGs can carry a device, the
  order of the answer, the counts, statuses and lines, and the scratch list.
**/
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "OperationFixture.h"

namespace {

using CxlTest::CedtPayload;

struct QtgCase {
  const char           *Name;
  std::vector<uint32_t> Bandwidths;
  uint32_t              WriteBandwidth;
  UINT16                Capacity;
  EFI_STATUS            Status;
  UINT16                CountAfter;
  std::vector<UINT16>   List;  // expected first CountAfter elements on success
  const char           *Line;  // line after the entry line, if any
};

void
PrintTo (const QtgCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class QtgTest : public OperationFixture, public ::testing::WithParamInterface<QtgCase> {};

// Each row is one query: the answer lists QTG ids (table positions) whose
// bandwidth the device takes at most 100 percent of, larger ids first.
TEST_P (QtgTest, Query)
{
  const QtgCase &Case = GetParam ();
  CedtPayload    Payload;
  Payload.QtgBandwidths           = Case.Bandwidths;
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  size_t Live = Machine.Outstanding ().size ();

  std::vector<UINT16> List (8, 0xEEEE);
  UINT16              Count  = Case.Capacity;
  UINT16              Id     = 0xEEEE;
  EFI_STATUS          Status = Protocol->GetQtqId (Protocol, 11, 22, 33, Case.WriteBandwidth, &Id, &Count, List.data ());

  EXPECT_EQ (Status, Case.Status);
  EXPECT_EQ (Count, Case.CountAfter);
  if (Status == EFI_SUCCESS) {
    // An unexpected success must fail here, not read past the expected list.
    ASSERT_EQ (Count, Case.List.size ());
    ASSERT_FALSE (Case.List.empty ());
    EXPECT_EQ (std::vector<UINT16> (List.begin (), List.begin () + Count), Case.List);
    EXPECT_EQ (Id, Case.List[0]);
    EXPECT_EQ (std::vector<UINT16> (List.begin () + Count, List.end ()), std::vector<UINT16> (8 - Count, 0xEEEE));
  } else {
    EXPECT_EQ (List, std::vector<UINT16> (8, 0xEEEE));
    EXPECT_EQ (Id, 0xEEEE);
  }

  std::vector<std::string> Lines = {
    "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - RL: 11, WL: 22, RB: 33, WB: " + std::to_string ((int)Case.WriteBandwidth) + "\r\n"
  };
  if (Case.Line != nullptr) {
    Lines.push_back (Case.Line);
  }
  EXPECT_EQ (NewLines (), Lines);
  EXPECT_EQ (Machine.Outstanding ().size (), Live);  // scratch list returned
}

const char *kNoQtg    = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found\r\n";
const char *kTooSmall = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small\r\n";

INSTANTIATE_TEST_SUITE_P (
  Queries,
  QtgTest,
  ::testing::Values (
    QtgCase{ "EqualBandwidthPasses", { 1000 }, 1000, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase{ "RoundsDown1009", { 1000 }, 1009, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase{ "Fails1010", { 1000 }, 1010, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    QtgCase{ "ZeroPassesAll", { 5, 7, 9 }, 0, 8, EFI_SUCCESS, 3, { 2, 1, 0 }, nullptr },
    QtgCase{ "TwoOfThree", { 4000, 1000, 500 }, 1000, 8, EFI_SUCCESS, 2, { 1, 0 }, nullptr },
    QtgCase{ "TooSmall", { 4000, 1000, 500 }, 1000, 1, EFI_BUFFER_TOO_SMALL, 2, {}, kTooSmall },
    QtgCase{ "ExactCapacity", { 4000, 1000, 500 }, 1000, 2, EFI_SUCCESS, 2, { 1, 0 }, nullptr },
    QtgCase{ "ZeroCapacity", { 4000 }, 1, 0, EFI_BUFFER_TOO_SMALL, 1, {}, kTooSmall },
    QtgCase{ "ZeroBandwidthSkipped", { 0, 1000, 0 }, 0, 8, EFI_SUCCESS, 1, { 1 }, nullptr },
    // 42949673 * 100 passes 2^32: in 32 bits it would wrap to 4 and pass.
    QtgCase{ "ProductBeyond32Bits", { 1000 }, 42949673, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    // 655 * 100 / 1 = 65500 fits 16 bits; 65600 / 1 would pass as 64 in 16 bits.
    QtgCase{ "QuotientBeyond16Bits", { 1 }, 656, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    QtgCase{ "LargeFitsExactly", { 0xFFFFFFFF }, 0xFFFFFFFF, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase{ "EmptyTable", {}, 0, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg }
  ),
  [] (const ::testing::TestParamInfo<QtgCase> &Info) { return std::string (Info.param.Name); }
);

class QtgCallTest : public OperationFixture {};

// The retry with the count from EFI_BUFFER_TOO_SMALL succeeds.
TEST_F (QtgCallTest, RetryWithReturnedCount)
{
  CedtPayload Payload;
  Payload.QtgBandwidths           = { 4000, 1000, 500 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  UINT16 List[2] = {};
  UINT16 Count   = 1;
  ASSERT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, nullptr, &Count, List), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ (Count, 2);
  ASSERT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, nullptr, &Count, List), EFI_SUCCESS);
  EXPECT_EQ (Count, 2);
  EXPECT_EQ (List[0], 1);
  EXPECT_EQ (List[1], 0);
}

class QtgUnalignedTest : public QtgCallTest, public ::testing::WithParamInterface<size_t> {};

// A caller's list at an odd address receives the sorted answer byte for
// byte; the guard bytes around it and the element past the answer keep the
// caller's fill.
TEST_P (QtgUnalignedTest, ListAtUnalignedAddress)
{
  CedtPayload Payload;
  // 1000 against each: 25, 100, 200, 400 and 12 percent.
  Payload.QtgBandwidths           = { 4000, 1000, 500, 250, 8000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);

  const size_t         kGuard = 16;
  const size_t         At     = kGuard + GetParam ();  // the vector's storage is 16-aligned
  std::vector<uint8_t> Bytes (At + 2 * 4 + kGuard, 0xCC);
  ASSERT_NE (((uintptr_t)(Bytes.data () + At)) % 2, 0u);
  UINT16 Count = 4;
  UINT16 Id    = 0xEEEE;
  ASSERT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, &Id, &Count, (UINT16 *)(Bytes.data () + At)), EFI_SUCCESS);
  EXPECT_EQ (Count, 3);
  EXPECT_EQ (Id, 4);

  std::vector<uint8_t> Expected (Bytes.size (), 0xCC);
  const uint8_t        Answer[] = { 4, 0, 1, 0, 0, 0 };  // 4, 1, 0 little-endian
  std::copy (std::begin (Answer), std::end (Answer), Expected.begin () + (long)At);
  EXPECT_EQ (Bytes, Expected);
}

INSTANTIATE_TEST_SUITE_P (Offsets, QtgUnalignedTest, ::testing::Values (1, 3), [] (const ::testing::TestParamInfo<size_t> &Info) { return "Plus" + std::to_string (Info.param); });

struct FullTableCase {
  const char *Name;
  uint32_t    WriteBandwidth;
  UINT16      Capacity;
};

class QtgFullTableTest : public QtgCallTest, public ::testing::WithParamInterface<FullTableCase> {};

// A table of 255 groups, the most its 8-bit count holds: every entry is
// visited, and the answer is every passing position, larger first, or the
// number of them when the caller's list is too short.
TEST_P (QtgFullTableTest, AnswerOver255Entries)
{
  const FullTableCase &Case = GetParam ();
  CedtPayload          Payload;
  for (uint32_t Index = 0; Index < 255; Index++) {
    Payload.QtgBandwidths.push_back (100 + ((Index * 73) % 255) * 10);  // 100 .. 2640, shuffled
  }
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  size_t Live = Machine.Outstanding ().size ();

  std::vector<UINT16> Passing;
  for (UINT16 Index = 0; Index < 255; Index++) {
    if ((uint64_t)Case.WriteBandwidth * 100 / Payload.QtgBandwidths[Index] <= 100) {
      Passing.push_back (Index);
    }
  }
  std::sort (Passing.begin (), Passing.end (), std::greater<UINT16> ());
  ASSERT_FALSE (Passing.empty ());

  std::vector<UINT16> List (256, 0xEEEE);
  UINT16              Count  = Case.Capacity;
  UINT16              Id     = 0xEEEE;
  EFI_STATUS          Status = Protocol->GetQtqId (Protocol, 0, 0, 0, Case.WriteBandwidth, &Id, &Count, List.data ());
  EXPECT_EQ (Count, Passing.size ());
  if (Passing.size () <= Case.Capacity) {
    EXPECT_EQ (Status, EFI_SUCCESS);
    EXPECT_EQ (std::vector<UINT16> (List.begin (), List.begin () + (long)Passing.size ()), Passing);
    EXPECT_EQ (std::vector<UINT16> (List.begin () + (long)Passing.size (), List.end ()), std::vector<UINT16> (256 - Passing.size (), 0xEEEE));
    EXPECT_EQ (Id, Passing[0]);
  } else {
    EXPECT_EQ (Status, EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ (List, std::vector<UINT16> (256, 0xEEEE));
    EXPECT_EQ (Id, 0xEEEE);
  }
  EXPECT_EQ (Machine.Outstanding ().size (), Live);  // scratch list returned
}

INSTANTIATE_TEST_SUITE_P (
  Tables,
  QtgFullTableTest,
  ::testing::Values (
    FullTableCase{ "AllPass", 0, 255 },
    FullTableCase{ "AllPassOneShort", 0, 254 },
    FullTableCase{ "SomePass", 1200, 255 },
    FullTableCase{ "SomePassTooSmall", 1200, 10 }
  ),
  [] (const ::testing::TestParamInfo<FullTableCase> &Info) { return std::string (Info.param.Name); }
);

// Missing required pointers are refused before the pool is touched.
TEST_F (QtgCallTest, NullCountOrList)
{
  CedtPayload Payload;
  Payload.QtgBandwidths           = { 1000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  UINT16 Count = 4;
  UINT16 List[4];
  size_t Calls = Machine.Calls ().size ();
  EXPECT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1, nullptr, nullptr, List), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1, nullptr, &Count, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Machine.Calls ().size (), Calls);
  EXPECT_EQ (Count, 4);
  EXPECT_EQ (NewLines ().size (), 2u);
}

// A pool that refuses the scratch list gives EFI_OUT_OF_RESOURCES with no
// further line and no output written.
TEST_F (QtgCallTest, ScratchListRefused)
{
  CedtPayload Payload;
  Payload.QtgBandwidths           = { 1000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  Machine.FailAllocation (1);
  UINT16 Count   = 4;
  UINT16 List[4] = { 9, 9, 9, 9 };
  EXPECT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1, nullptr, &Count, List), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Count, 4);
  EXPECT_EQ (List[0], 9);
  EXPECT_EQ (NewLines ().size (), 1u);
}

// The sort orders larger values first: the comparison is second minus first.
TEST (QtgCompareTest, LargerFirst)
{
  UINT16 A = 3, B = 7;
  EXPECT_GT (CxlPlatformCompareQtg (&A, &B), 0);
  EXPECT_LT (CxlPlatformCompareQtg (&B, &A), 0);
  EXPECT_EQ (CxlPlatformCompareQtg (&A, &A), 0);
  UINT16 Big = 0xFFFF, Zero = 0;
  EXPECT_EQ (CxlPlatformCompareQtg (&Zero, &Big), 0xFFFF);
}

}  // namespace
