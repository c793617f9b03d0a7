/** @file
  The QTG query through the protocol: which QTGs can carry a device, the
  order of the answer, the counts, statuses and lines, and the scratch list.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OperationFixture.h"

namespace {

using CxlTest::CedtPayload;

struct QtgCase {
  const char             *Name;
  std::vector<uint32_t>  Bandwidths;
  uint32_t               WriteBandwidth;
  UINT16                 Capacity;
  EFI_STATUS             Status;
  UINT16                 CountAfter;
  std::vector<UINT16>    List;       // expected first CountAfter elements on success
  const char             *Line;      // line after the entry line, if any
};

class QtgTest : public OperationFixture, public ::testing::WithParamInterface<QtgCase> {};

// Each row is one query: the answer lists QTG ids (table positions) whose
// bandwidth the device takes at most 100 percent of, larger ids first.
TEST_P (QtgTest, Query)
{
  const QtgCase &Case = GetParam ();
  CedtPayload Payload;
  Payload.QtgBandwidths = Case.Bandwidths;
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  size_t Live = Machine.Outstanding ().size ();

  std::vector<UINT16> List (8, 0xEEEE);
  UINT16 Count = Case.Capacity;
  UINT16 Id = 0xEEEE;
  EFI_STATUS Status = Protocol->GetQtqId (Protocol, 11, 22, 33, Case.WriteBandwidth, &Id, &Count, List.data ());

  EXPECT_EQ (Status, Case.Status);
  EXPECT_EQ (Count, Case.CountAfter);
  if (Status == EFI_SUCCESS) {
    EXPECT_EQ (std::vector<UINT16> (List.begin (), List.begin () + Count), Case.List);
    EXPECT_EQ (Id, Case.List[0]);
    EXPECT_EQ (std::vector<UINT16> (List.begin () + Count, List.end ()), std::vector<UINT16> (8 - Count, 0xEEEE));
  } else {
    EXPECT_EQ (List, std::vector<UINT16> (8, 0xEEEE));
    EXPECT_EQ (Id, 0xEEEE);
  }

  std::vector<std::string> Lines = {
    "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - RL: 11, WL: 22, RB: 33, WB: " + std::to_string ((int)Case.WriteBandwidth) + "\n"
  };
  if (Case.Line != nullptr) {
    Lines.push_back (Case.Line);
  }
  EXPECT_EQ (NewLines (), Lines);
  EXPECT_EQ (Machine.Outstanding ().size (), Live);   // scratch list returned
}

const char  *kNoQtg    = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found\n";
const char  *kTooSmall = "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small\n";

INSTANTIATE_TEST_SUITE_P (
  Queries,
  QtgTest,
  ::testing::Values (
    QtgCase { "EqualBandwidthPasses", { 1000 }, 1000, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase { "RoundsDown1009", { 1000 }, 1009, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase { "Fails1010", { 1000 }, 1010, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    QtgCase { "ZeroPassesAll", { 5, 7, 9 }, 0, 8, EFI_SUCCESS, 3, { 2, 1, 0 }, nullptr },
    QtgCase { "TwoOfThree", { 4000, 1000, 500 }, 1000, 8, EFI_SUCCESS, 2, { 1, 0 }, nullptr },
    QtgCase { "TooSmall", { 4000, 1000, 500 }, 1000, 1, EFI_BUFFER_TOO_SMALL, 2, {}, kTooSmall },
    QtgCase { "ExactCapacity", { 4000, 1000, 500 }, 1000, 2, EFI_SUCCESS, 2, { 1, 0 }, nullptr },
    QtgCase { "ZeroCapacity", { 4000 }, 1, 0, EFI_BUFFER_TOO_SMALL, 1, {}, kTooSmall },
    QtgCase { "ZeroBandwidthSkipped", { 0, 1000, 0 }, 0, 8, EFI_SUCCESS, 1, { 1 }, nullptr },
    // 42949673 * 100 passes 2^32: in 32 bits it would wrap to 4 and pass.
    QtgCase { "ProductBeyond32Bits", { 1000 }, 42949673, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    // 655 * 100 / 1 = 65500 fits 16 bits; 65600 / 1 would pass as 64 in 16 bits.
    QtgCase { "QuotientBeyond16Bits", { 1 }, 656, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg },
    QtgCase { "LargeFitsExactly", { 0xFFFFFFFF }, 0xFFFFFFFF, 8, EFI_SUCCESS, 1, { 0 }, nullptr },
    QtgCase { "EmptyTable", {}, 0, 8, EFI_INVALID_PARAMETER, 0, {}, kNoQtg }
    ),
  [](const ::testing::TestParamInfo<QtgCase> &Info) { return std::string (Info.param.Name); }
  );

class QtgCallTest : public OperationFixture {};

// The retry with the count from EFI_BUFFER_TOO_SMALL succeeds.
TEST_F (QtgCallTest, RetryWithReturnedCount)
{
  CedtPayload Payload;
  Payload.QtgBandwidths = { 4000, 1000, 500 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  UINT16 List[2] = {};
  UINT16 Count = 1;
  ASSERT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, nullptr, &Count, List), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ (Count, 2);
  ASSERT_EQ (Protocol->GetQtqId (Protocol, 0, 0, 0, 1000, nullptr, &Count, List), EFI_SUCCESS);
  EXPECT_EQ (List[0], 1);
  EXPECT_EQ (List[1], 0);
}

// Missing required pointers are refused before the pool is touched.
TEST_F (QtgCallTest, NullCountOrList)
{
  CedtPayload Payload;
  Payload.QtgBandwidths = { 1000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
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
  Payload.QtgBandwidths = { 1000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  Machine.FailAllocation (1);
  UINT16 Count = 4;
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
