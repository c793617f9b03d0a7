/** @file
  CFMWS enumeration through the protocol: the count across records, the
  index across records, the size protocol of CXL_CFMWS_DATA and the bytes
  written into the caller's record.
**/
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "OperationFixture.h"

namespace {

using CxlTest::CedtPayload;
using CxlTest::CfmwsEntry;

const std::string kDataLine  = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData\r\n";
const std::string kCountLine = "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsCount\r\n";

// Records holding 3, 0, 2 and 0 entries, each entry marked by its BaseHpa.
CedtPayload
ThreeZeroTwoZero ()
{
  CedtPayload Payload;
  Payload.Records[0] = { { 0x100, 1, 0, 0, 0, 0, {}, 0 }, { 0x101, 1, 0, 0, 0, 0, {}, 0 }, { 0x102, 1, 0, 0, 0, 0, {}, 0 } };
  Payload.Records[2] = { { 0x120, 1, 0, 0, 0, 0, {}, 0 }, { 0x121, 1, 0, 0, 0, 0, {}, 0 } };
  return Payload;
}

class CfmwsTest : public OperationFixture {
 protected:
  // Fetches entry Index with a buffer of exactly the size asked for first.
  std::vector<uint8_t> Fetch (CXL_PLATFORM_PROTOCOL *Protocol, UINT8 Index)
  {
    UINT16 Size = 0;
    EXPECT_EQ (Protocol->GetCfmwsData (Protocol, Index, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> Buffer (Size, 0xCC);
    EXPECT_EQ (Protocol->GetCfmwsData (Protocol, Index, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_SUCCESS);
    return Buffer;
  }

  static uint64_t Read64 (const std::vector<uint8_t> &B, size_t At)
  {
    uint64_t V;
    std::memcpy (&V, &B[At], 8);
    return V;
  }
  static uint32_t Read32 (const std::vector<uint8_t> &B, size_t At)
  {
    uint32_t V;
    std::memcpy (&V, &B[At], 4);
    return V;
  }
  static uint16_t Read16 (const std::vector<uint8_t> &B, size_t At)
  {
    uint16_t V;
    std::memcpy (&V, &B[At], 2);
    return V;
  }
};

// The count adds the four records; an empty record between two populated
// ones takes no index.
TEST_F (CfmwsTest, CountAndIndexAcrossRecords)
{
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (ThreeZeroTwoZero ());
  ASSERT_NE (Protocol, nullptr);
  UINT8 Count = 0;
  ASSERT_EQ (Protocol->GetCfmwsCount (Protocol, &Count), EFI_SUCCESS);
  EXPECT_EQ (Count, 5);

  const uint64_t Expected[] = { 0x100, 0x101, 0x102, 0x120, 0x121 };
  for (UINT8 Index = 0; Index < Count; Index++) {
    EXPECT_EQ (Read64 (Fetch (Protocol, Index), 0), Expected[Index] << 28) << "index " << (int)Index;
  }
}

// Every field lands at its offset, widened as the record defines, and the
// reserved bytes and the 4 bytes after the last target keep the caller's fill.
TEST_F (CfmwsTest, RecordBytes)
{
  CedtPayload Payload;
  // Slot 1 of record 0, so every multi-byte field is read from an odd address.
  Payload.Records[0] = {
    { 0x1, 0x1, 0, 0, 0, 0, {}, 0 },
    { 0x10, 0x4, 6, 3, 1, 0xFF, { 0x11223344, 0x55667788 }, 0xA00E },
  };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);

  std::vector<uint8_t> Record = Fetch (Protocol, 1);
  ASSERT_EQ (Record.size (), 40u);
  EXPECT_EQ (Read64 (Record, 0), 0x100000000ull);  // 4 GiB
  EXPECT_EQ (Read64 (Record, 8), 0x40000000ull);   // 1 GiB
  EXPECT_EQ (Record[16], 3);                       // encoded ways
  EXPECT_EQ (Record[17], 1);                       // arithmetic
  EXPECT_EQ (Read16 (Record, 18), 0xCCCC);         // reserved: untouched
  EXPECT_EQ (Read32 (Record, 20), 6u);             // granularity, zero-extended
  EXPECT_EQ (Read16 (Record, 24), 0xA00E);         // restrictions
  EXPECT_EQ (Read16 (Record, 26), 0x00FF);         // QTG id, zero-extended
  EXPECT_EQ (Read32 (Record, 28), 0x11223344u);
  EXPECT_EQ (Read32 (Record, 32), 0x55667788u);
  EXPECT_EQ (Read32 (Record, 36), 0xCCCCCCCCu);  // tail: untouched
}

// The largest base, 0xFFFFFFFF units, is a byte address just below 2^60.
TEST_F (CfmwsTest, LargestBaseFits64Bits)
{
  CedtPayload Payload;
  Payload.Records[3]              = { { 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, {}, 0 } };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);
  std::vector<uint8_t> Record = Fetch (Protocol, 0);
  EXPECT_EQ (Read64 (Record, 0), 0x0FFFFFFFF0000000ull);
  EXPECT_EQ (Read64 (Record, 8), 0x0FFFFFFFF0000000ull);
}

// Fourteen targets use the whole list and need 88 bytes; none needs 32.
TEST_F (CfmwsTest, FullTargetList)
{
  CedtPayload           Payload;
  std::vector<uint32_t> Targets;
  for (uint32_t Target = 0; Target < 14; Target++) {
    Targets.push_back (0xB0000000 | Target);
  }
  Payload.Records[1]              = { { 0x2, 0x2, 0, 0, 0, 0, Targets, 0x1234 }, { 0x3, 0x3, 0, 0, 0, 0, {}, 0 } };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);

  std::vector<uint8_t> Full = Fetch (Protocol, 0);
  ASSERT_EQ (Full.size (), 88u);
  for (size_t Target = 0; Target < 14; Target++) {
    EXPECT_EQ (Read32 (Full, 28 + 4 * Target), 0xB0000000u | Target);
  }
  EXPECT_EQ (Read16 (Full, 24), 0x1234);  // follows the 14th target in the HOB
  EXPECT_EQ (Fetch (Protocol, 1).size (), 32u);
}

struct SizeCase {
  const char *Name;
  UINT16      CallerSize;
  bool        WithData;
  EFI_STATUS  Status;
  UINT16      SizeAfter;
  bool        DataWritten;
  bool        TooSmallLine;
};

class CfmwsSizeTest : public CfmwsTest, public ::testing::WithParamInterface<SizeCase> {};

// The size test comes before the Data test; a large size is lowered to the
// required one; each outcome has its own status and lines (entry: 2 targets, 40 bytes).
TEST_P (CfmwsSizeTest, SizeProtocol)
{
  const SizeCase &Case = GetParam ();
  CedtPayload     Payload;
  Payload.Records[0]              = { { 0x10, 0x4, 0, 0, 0, 0, { 1, 2 }, 0 } };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);

  std::vector<uint8_t> Buffer (128, 0xCC);
  UINT16               Size = Case.CallerSize;
  EXPECT_EQ (Protocol->GetCfmwsData (Protocol, 0, &Size, Case.WithData ? (CXL_CFMWS_DATA *)Buffer.data () : nullptr), Case.Status);
  EXPECT_EQ (Size, Case.SizeAfter);
  EXPECT_EQ (Buffer[0] != 0xCC, Case.DataWritten);

  std::vector<std::string> Lines = { kDataLine };
  if (Case.TooSmallLine) {
    Lines.push_back ("[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - buffer too small\r\n");
  }
  EXPECT_EQ (NewLines (), Lines);
}

INSTANTIATE_TEST_SUITE_P (
  Sizes,
  CfmwsSizeTest,
  ::testing::Values (
    SizeCase{ "ZeroSizeNullData", 0, false, EFI_BUFFER_TOO_SMALL, 40, false, true },
    SizeCase{ "OneByteShort", 39, true, EFI_BUFFER_TOO_SMALL, 40, false, true },
    SizeCase{ "Exact", 40, true, EFI_SUCCESS, 40, true, false },
    SizeCase{ "LargerIsLowered", 128, true, EFI_SUCCESS, 40, true, false },
    SizeCase{ "NullDataAfterSizePasses", 40, false, EFI_INVALID_PARAMETER, 40, false, false },
    SizeCase{ "NullDataLargerSizeIsLowered", 128, false, EFI_INVALID_PARAMETER, 40, false, false }
  ),
  [] (const ::testing::TestParamInfo<SizeCase> &Info) { return std::string (Info.param.Name); }
);

// Null outputs are refused after the entry line; nothing else is printed.
TEST_F (CfmwsTest, NullPointers)
{
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (ThreeZeroTwoZero ());
  ASSERT_NE (Protocol, nullptr);
  EXPECT_EQ (Protocol->GetCfmwsCount (Protocol, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Protocol->GetCfmwsData (Protocol, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (NewLines (), (std::vector<std::string>{ kCountLine, kDataLine }));
}

// An index at or above the count finds no entry: EFI_NOT_FOUND, and neither
// the caller's size nor the record is written.
TEST_F (CfmwsTest, IndexAtOrAboveCountNotFound)
{
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (ThreeZeroTwoZero ());
  ASSERT_NE (Protocol, nullptr);
  for (UINT8 Index : { (UINT8)5, (UINT8)6, (UINT8)255 }) {
    std::vector<uint8_t> Buffer (88, 0xCC);
    UINT16               Size = 88;
    EXPECT_EQ (Protocol->GetCfmwsData (Protocol, Index, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_NOT_FOUND);
    EXPECT_EQ (Size, 88);
    EXPECT_EQ (Buffer, std::vector<uint8_t> (88, 0xCC));
  }
  EXPECT_EQ (NewLines ()[1], "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index 5 not found\r\n");
}

// The not-found line is an error-level line: a sink that takes only the
// error level gets it (and not the entry line), one that takes every other
// level gets the entry line alone.
TEST_F (CfmwsTest, IndexNotFoundLineAtErrorLevel)
{
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (ThreeZeroTwoZero (), 0x80000000);
  ASSERT_NE (Protocol, nullptr);
  std::vector<uint8_t> Buffer (88, 0xCC);
  UINT16               Size = 88;
  EXPECT_EQ (Protocol->GetCfmwsData (Protocol, 5, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_NOT_FOUND);
  EXPECT_EQ (NewLines (), std::vector<std::string>{ "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index 5 not found\r\n" });

  Machine.InstallDebugSink (0x7FFFFFFF);
  EXPECT_EQ (Protocol->GetCfmwsData (Protocol, 5, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_NOT_FOUND);
  EXPECT_EQ (NewLines (), (std::vector<std::string>{ "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index 5 not found\r\n", kDataLine }));
}

class CfmwsUnalignedTest : public CfmwsTest, public ::testing::WithParamInterface<size_t> {};

// A caller's record at an odd address is filled byte for byte; the guard
// bytes before and after it, the reserved bytes and the 4 bytes after the
// last target keep the caller's fill.
TEST_P (CfmwsUnalignedTest, RecordAtUnalignedAddress)
{
  CedtPayload Payload;
  Payload.Records[0] = {
    { 0x1, 0x1, 0, 0, 0, 0, {}, 0 },
    { 0x123, 0x45, 2, 1, 1, 7, { 0xDEADBEEF, 0x01020304, 0xA5A55A5A }, 0x0F0F },
  };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload);
  ASSERT_NE (Protocol, nullptr);

  const size_t         kGuard      = 16;
  const size_t         At          = kGuard + GetParam ();  // the vector's storage is 16-aligned
  const size_t         kRecordSize = 32 + 4 * 3;
  std::vector<uint8_t> Bytes (At + kRecordSize + kGuard, 0xCC);
  ASSERT_NE (((uintptr_t)(Bytes.data () + At)) % 2, 0u);
  UINT16 Size = kRecordSize;
  ASSERT_EQ (Protocol->GetCfmwsData (Protocol, 1, &Size, (CXL_CFMWS_DATA *)(Bytes.data () + At)), EFI_SUCCESS);
  EXPECT_EQ (Size, kRecordSize);

  std::vector<uint8_t> Expected (Bytes.size (), 0xCC);
  auto                 Put = [&Expected, At] (size_t Offset, uint64_t Value, size_t Width) {
    for (size_t Index = 0; Index < Width; Index++) {
      Expected[At + Offset + Index] = (uint8_t)(Value >> (8 * Index));
    }
  };
  Put (0, 0x123ull << 28, 8);
  Put (8, 0x45ull << 28, 8);
  Put (16, 1, 1);       // encoded ways
  Put (17, 1, 1);       // arithmetic
  Put (20, 2, 4);       // granularity, zero-extended
  Put (24, 0x0F0F, 2);  // restrictions
  Put (26, 7, 2);       // QTG id, zero-extended
  Put (28, 0xDEADBEEF, 4);
  Put (32, 0x01020304, 4);
  Put (36, 0xA5A55A5A, 4);
  EXPECT_EQ (Bytes, Expected);
}

INSTANTIATE_TEST_SUITE_P (Offsets, CfmwsUnalignedTest, ::testing::Values (1, 3), [] (const ::testing::TestParamInfo<size_t> &Info) { return "Plus" + std::to_string (Info.param); });

// With 255 windows across the records, every index is fetched and 255 is refused.
TEST_F (CfmwsTest, FullHobOf255Windows)
{
  CedtPayload Payload;
  uint32_t    Base = 0;
  for (size_t Record = 0; Record < 4; Record++) {
    size_t Count = (Record < 2) ? 96 : ((Record == 2) ? 63 : 0);
    for (size_t Slot = 0; Slot < Count; Slot++) {
      Payload.Records[Record].push_back ({ Base++, 1, 0, 0, 0, 0, { (uint32_t)Slot }, 0 });
    }
  }
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload, 0);
  ASSERT_NE (Protocol, nullptr);
  UINT8 Count = 0;
  ASSERT_EQ (Protocol->GetCfmwsCount (Protocol, &Count), EFI_SUCCESS);
  ASSERT_EQ (Count, 255);
  for (unsigned Index = 0; Index < 255; Index++) {
    EXPECT_EQ (Read64 (Fetch (Protocol, (UINT8)Index), 0), (uint64_t)Index << 28);
  }
  UINT16               Size = 88;
  std::vector<uint8_t> Buffer (88);
  EXPECT_EQ (Protocol->GetCfmwsData (Protocol, 255, &Size, (CXL_CFMWS_DATA *)Buffer.data ()), EFI_NOT_FOUND);
}

struct ErrorLevelCase {
  const char                                         *Name;
  std::function<EFI_STATUS (CXL_PLATFORM_PROTOCOL *)> Call;
  EFI_STATUS                                          Status;
  std::vector<std::string>                            Lines;
};

void
PrintTo (const ErrorLevelCase &Case, std::ostream *Out)
{
  *Out << Case.Name;
}

class ErrorLevelLinesTest : public CfmwsTest, public ::testing::WithParamInterface<ErrorLevelCase> {};

// With a sink that takes the error level alone, every operation's outcome
// shows only its error lines: no entry line, and nothing for a success or
// a refused pointer.
TEST_P (ErrorLevelLinesTest, OnlyErrorLinesReachAnErrorLevelSink)
{
  CedtPayload Payload;
  Payload.Records[0]              = { { 0x10, 0x4, 0, 0, 0, 0, { 1, 2 }, 0 } };
  Payload.QtgBandwidths           = { 1000 };
  CXL_PLATFORM_PROTOCOL *Protocol = Publish (Payload, 0x80000000);
  ASSERT_NE (Protocol, nullptr);

  EXPECT_EQ (GetParam ().Call (Protocol), GetParam ().Status);
  EXPECT_EQ (NewLines (), GetParam ().Lines);
}

EFI_STATUS
Data (CXL_PLATFORM_PROTOCOL *P, UINT8 Index, UINT16 Size, bool WithSize, bool WithData)
{
  static uint8_t Record[128];
  return P->GetCfmwsData (P, Index, WithSize ? &Size : nullptr, WithData ? (CXL_CFMWS_DATA *)Record : nullptr);
}

EFI_STATUS
Qtg (CXL_PLATFORM_PROTOCOL *P, uint32_t WriteBandwidth, UINT16 Capacity, bool WithList)
{
  UINT16 List[4];
  return P->GetQtqId (P, 1, 2, 3, WriteBandwidth, nullptr, &Capacity, WithList ? List : nullptr);
}

INSTANTIATE_TEST_SUITE_P (
  Operations,
  ErrorLevelLinesTest,
  ::testing::Values (
    ErrorLevelCase{ "Count", [] (CXL_PLATFORM_PROTOCOL *P) { UINT8 C; return P->GetCfmwsCount (P, &C); }, EFI_SUCCESS, {} },
    ErrorLevelCase{ "CountNull", [] (CXL_PLATFORM_PROTOCOL *P) { return P->GetCfmwsCount (P, nullptr); }, EFI_INVALID_PARAMETER, {} },
    ErrorLevelCase{ "DataSizeQuery", [] (CXL_PLATFORM_PROTOCOL *P) { return Data (P, 0, 0, true, false); }, EFI_BUFFER_TOO_SMALL, { "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - buffer too small\r\n" } },
    ErrorLevelCase{ "DataFetched", [] (CXL_PLATFORM_PROTOCOL *P) { return Data (P, 0, 40, true, true); }, EFI_SUCCESS, {} },
    ErrorLevelCase{ "DataNotFound", [] (CXL_PLATFORM_PROTOCOL *P) { return Data (P, 7, 40, true, true); }, EFI_NOT_FOUND, { "[CXL] CxlPlatformProtocol - CxlPlatformGetCfmwsData - index 7 not found\r\n" } },
    ErrorLevelCase{ "DataNullSize", [] (CXL_PLATFORM_PROTOCOL *P) { return Data (P, 0, 0, false, true); }, EFI_INVALID_PARAMETER, {} },
    ErrorLevelCase{ "DataNullRecord", [] (CXL_PLATFORM_PROTOCOL *P) { return Data (P, 0, 40, true, false); }, EFI_INVALID_PARAMETER, {} },
    ErrorLevelCase{ "QtgFound", [] (CXL_PLATFORM_PROTOCOL *P) { return Qtg (P, 1000, 4, true); }, EFI_SUCCESS, {} },
    ErrorLevelCase{ "QtgNoneFits", [] (CXL_PLATFORM_PROTOCOL *P) { return Qtg (P, 1010, 4, true); }, EFI_INVALID_PARAMETER, { "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - no QTG found\r\n" } },
    ErrorLevelCase{ "QtgTooSmall", [] (CXL_PLATFORM_PROTOCOL *P) { return Qtg (P, 1000, 0, true); }, EFI_BUFFER_TOO_SMALL, { "[CXL] CxlPlatformProtocol - CxlPlatformGetQtqId - buffer too small\r\n" } },
    ErrorLevelCase{ "QtgNullList", [] (CXL_PLATFORM_PROTOCOL *P) { return Qtg (P, 1000, 4, false); }, EFI_INVALID_PARAMETER, {} }
  ),
  [] (const ::testing::TestParamInfo<ErrorLevelCase> &Info) { return std::string (Info.param.Name); }
);

}  // namespace
