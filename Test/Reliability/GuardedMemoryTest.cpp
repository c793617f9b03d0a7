/** @file
  Guarded memory: the HOB list is placed so that the HOB under test ends
  right before an unreadable page (or, where alignment forbids that, ends an
  exact-size heap block the address sanitizer watches). The driver's start
  and every operation over every index, and the host-data constructor, then
  run over it: a read past the HOB faults and fails that test (the fault
  guard turns the signal into the test's failure; the binary goes on).
**/
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "FaultGuard.h"
#include "FuzzSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/DebugSinkLib.h>
#include <Library/LnkHostDataLib.h>
}

namespace {

using CxlTest::CedtPayload;
using Emu::Cat;
using Emu::ExactGuidHob;
using Bytes = std::vector<uint8_t>;

constexpr size_t kPhit   = 56;
const Bytes      kEndHob = { 0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0 };

Bytes
Phit ()
{
  return Emu::HobListBuilder ().AddHandoff ().Build (false);
}

// Where the list goes: its last byte right before the guard page (the list
// starts 8-aligned, so its size must be a multiple of 8), or at the end of
// a heap block of exactly its size.
enum class Placement { GuardPage,
                       ExactHeap };

class PlacedList {
 public:
  PlacedList (const Bytes &List, Placement Where)
      : Region_ (List.size ())
  {
    if (Where == Placement::GuardPage) {
      EXPECT_EQ (List.size () % 8, 0u) << "a list ending at the guard page would start unaligned";
      Start_ = Region_.PlaceAtEnd (List);
      EXPECT_EQ (Start_ + List.size (), Region_.Guard ());
    } else {
      Heap_.reset (new uint8_t[List.size ()]);
      std::memcpy (Heap_.get (), List.data (), List.size ());
      Start_ = Heap_.get ();
    }
  }

  uint8_t *Start () const { return Start_; }

 private:
  CxlFuzz::GuardedRegion     Region_;
  std::unique_ptr<uint8_t[]> Heap_;
  uint8_t                   *Start_ = nullptr;
};

// The payloads of the table: every limit reached, none used, and small ones.
CedtPayload
AllLimits ()
{
  CedtPayload  Payload;
  const size_t Counts[4] = { 96, 96, 63, 0 };
  uint32_t     Seed      = 1;
  for (size_t Record = 0; Record < 4; Record++) {
    for (size_t Slot = 0; Slot < Counts[Record]; Slot++, Seed++) {
      CxlTest::CfmwsEntry Entry{ Seed, Seed + 1, (uint8_t)(Seed % 7), (uint8_t)(Seed % 5), 0, (uint8_t)Seed, {}, (uint16_t)Seed };
      for (uint32_t Target = 0; Target < 14; Target++) {
        Entry.Targets.push_back (Seed * 100 + Target);
      }
      Payload.Records[Record].push_back (Entry);
    }
  }
  for (uint32_t Qtg = 0; Qtg < 255; Qtg++) {
    Payload.QtgBandwidths.push_back (Qtg == 254 ? 0xFFFFFFFF : 100 * Qtg);
  }
  return Payload;
}

CedtPayload
LastRecordOnly ()
{
  CedtPayload Payload;
  Payload.Records[3]    = { { 0x7, 0x9, 1, 2, 1, 3, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 }, 0x1F } };
  Payload.QtgBandwidths = { 7 };
  return Payload;
}

// The driver's start; a read past the HOB fails the test here (EFI_ABORTED).
EFI_STATUS
GuardedStart (Emu::EmuMachine &Machine)
{
  EFI_STATUS Status = EFI_ABORTED;
  CxlTest::RunCatchingFaults ("the driver's start", [&] { Status = InitializeCxlPlatformDevice (Machine.ImageHandle (), Machine.SystemTable ()); });
  return Status;
}

void CheckOperations (CXL_PLATFORM_PROTOCOL *Protocol, const CedtPayload &Payload, const std::vector<const CxlTest::CfmwsEntry *> &Entries);

struct CedtCase {
  const char *Name;
  CedtPayload (*Make) ();
  bool EndHob;      // an end HOB follows the CEDT HOB and ends at the guard; else the CEDT HOB does
  bool WithOthers;  // other HOBs before the CEDT HOB
};

class GuardedCedtTest : public ::testing::TestWithParam<CedtCase> {};

// The CEDT HOB of exactly its payload's length ends at the guard page (or
// the end HOB right after it does): the start publishes, and every
// operation over every index and the QTG queries answer as the payload
// says without reading past the HOB.
TEST_P (GuardedCedtTest, OperationsStayInsideTheHob)
{
  const CedtCase   &Case    = GetParam ();
  const CedtPayload Payload = Case.Make ();
  const Bytes       Data    = Payload.Build ();
  ASSERT_EQ (Data.size (), CxlTest::Cedt::QtgOffset (Payload.QtgBandwidths.size ()));

  const uint64_t Frequency = 1000000;
  Bytes          Others    = Case.WithOthers
                               ? Emu::HobListBuilder ().AddGuidHob (gPerformanceCounterFrequencyHobGuid, &Frequency, sizeof (Frequency)).AddHob (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48).Build (false)
                               : Bytes ();
  const Bytes    List      = Cat ({ Phit (), Others, ExactGuidHob (gCxlCedtHobGuid, Data), Case.EndHob ? kEndHob : Bytes () });
  PlacedList     Placed (List, Placement::GuardPage);

  Emu::EmuMachine Machine;
  Machine.SetConfigurationTable (Emu::HobListGuid, Placed.Start ());
  CxlTest::UseMachineTablesAndSink (Machine, Placed.Start (), 0x80000000);
  ASSERT_EQ (GuardedStart (Machine), EFI_SUCCESS);
  EXPECT_EQ ((const uint8_t *)mCxlCedtData, Placed.Start () + kPhit + Others.size () + 24);

  VOID *Interface = nullptr;
  ASSERT_EQ (Machine.BootServices ()->LocateProtocol (&gCxlPlatformProtocolGuid, nullptr, &Interface), EFI_SUCCESS);
  CXL_PLATFORM_PROTOCOL *Protocol = (CXL_PLATFORM_PROTOCOL *)Interface;

  std::vector<const CxlTest::CfmwsEntry *> Entries;
  for (const auto &Record : Payload.Records) {
    for (const CxlTest::CfmwsEntry &Entry : Record) {
      Entries.push_back (&Entry);
    }
  }

  CxlTest::RunCatchingFaults ("the operations over the HOB", [&] { CheckOperations (Protocol, Payload, Entries); });
}

// Every operation over every index and the QTG queries, against the payload.
void
CheckOperations (CXL_PLATFORM_PROTOCOL *Protocol, const CedtPayload &Payload, const std::vector<const CxlTest::CfmwsEntry *> &Entries)
{
  UINT8 Count = 0;
  ASSERT_EQ (Protocol->GetCfmwsCount (Protocol, &Count), EFI_SUCCESS);
  ASSERT_EQ (Count, Entries.size ());
  for (unsigned Index = 0; Index < 256; Index++) {
    UINT16     Size   = 0;
    EFI_STATUS Status = Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, nullptr);
    if (Index >= Entries.size ()) {
      EXPECT_EQ (Status, EFI_NOT_FOUND) << Index;
      continue;
    }
    const CxlTest::CfmwsEntry &Want = *Entries[Index];
    ASSERT_EQ (Status, EFI_BUFFER_TOO_SMALL) << Index;
    ASSERT_EQ (Size, 32 + 4 * Want.Targets.size ());
    std::unique_ptr<uint8_t[]> Record (new uint8_t[Size]);
    ASSERT_EQ (Protocol->GetCfmwsData (Protocol, (UINT8)Index, &Size, (CXL_CFMWS_DATA *)Record.get ()), EFI_SUCCESS);
    CXL_CFMWS_DATA Fixed;
    std::memcpy (&Fixed, Record.get (), 28);
    EXPECT_EQ (Fixed.BaseHpa, (uint64_t)Want.BaseHpa << 28);
    EXPECT_EQ (Fixed.WindowSize, (uint64_t)Want.WindowSize << 28);
    EXPECT_EQ (Fixed.WindowRestrictions, Want.Restrictions);
    uint32_t Last = 0;
    if (!Want.Targets.empty ()) {
      std::memcpy (&Last, Record.get () + 28 + 4 * (Want.Targets.size () - 1), 4);
      EXPECT_EQ (Last, Want.Targets.back ());
    }
  }

  const size_t Tables = Payload.QtgBandwidths.size ();
  for (uint32_t WriteBandwidth : { 0u, 1u, 100u, 0xFFFFFFFFu }) {
    size_t Want = 0;
    for (uint32_t Bandwidth : Payload.QtgBandwidths) {
      Want += (Bandwidth != 0) && ((uint64_t)WriteBandwidth * 100 / Bandwidth <= 100) ? 1 : 0;
    }
    std::vector<UINT16> List (Tables + 1);
    UINT16              Found  = (UINT16)List.size ();
    EFI_STATUS          Status = Protocol->GetQtqId (Protocol, 0, 0, 0, WriteBandwidth, nullptr, &Found, List.data ());
    EXPECT_EQ (Status, Want == 0 ? EFI_INVALID_PARAMETER : EFI_SUCCESS) << WriteBandwidth;
    EXPECT_EQ (Found, Want) << WriteBandwidth;
  }
}

INSTANTIATE_TEST_SUITE_P (
  Payloads,
  GuardedCedtTest,
  ::testing::Values (
    CedtCase{ "DefaultAtGuard", CxlTest::DefaultPayload, false, false },
    CedtCase{ "DefaultThenEndHob", CxlTest::DefaultPayload, true, true },
    CedtCase{ "AllLimitsAtGuard", AllLimits, false, true },
    CedtCase{ "AllLimitsThenEndHob", AllLimits, true, false },
    CedtCase{ "NoQtgTableAtGuard", [] { CedtPayload P; P.Records[0] = { { 1, 1, 0, 0, 0, 0, { 5 }, 0 } }; return P; }, false, false },
    CedtCase{ "NothingAtAllAtGuard", [] { return CedtPayload (); }, false, false },
    CedtCase{ "LastRecordOnlyThenEndHob", LastRecordOnly, true, true }
  ),
  [] (const ::testing::TestParamInfo<CedtCase> &Info) { return std::string (Info.param.Name); }
);

struct RefusedCase {
  const char *Name;
  size_t      PayloadSize;  // bytes of the HOB's payload, the last at the guard
  uint8_t     QtgCount;     // at Cedt::kQtgCountAt, when the payload reaches it
  const char *Line;
};

class GuardedRefusalTest : public ::testing::TestWithParam<RefusedCase> {};

// A CEDT HOB too short for what it claims ends at the guard page: the check
// refuses it with its line and never reads the bytes it lacks (the QTG count
// of a payload short of its fixed part included).
TEST_P (GuardedRefusalTest, RefusedWithoutReadingPastTheHob)
{
  const RefusedCase &Case = GetParam ();
  Bytes              Data (Case.PayloadSize, 0);
  if (Case.PayloadSize > CxlTest::Cedt::kQtgCountAt) {
    Data[CxlTest::Cedt::kQtgCountAt] = Case.QtgCount;
  }
  PlacedList Placed (Cat ({ Phit (), ExactGuidHob (gCxlCedtHobGuid, Data) }), Placement::GuardPage);

  Emu::EmuMachine Machine;
  CxlTest::UseMachineTablesAndSink (Machine, Placed.Start (), 0x80000000);
  EXPECT_EQ (GuardedStart (Machine), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ (CxlTest::SinkLines (Machine), std::vector<std::string>{ Case.Line });
  EXPECT_TRUE (Machine.HandlesWith (gCxlPlatformProtocolGuid).empty ());
}

INSTANTIATE_TEST_SUITE_P (
  Payloads,
  GuardedRefusalTest,
  ::testing::Values (
    RefusedCase{ "FixedPartShortBy8", CxlTest::Cedt::kFixedPart - 8, 0,
                 "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 27888 bytes, shorter than its fixed part of 27896 bytes\r\n" },
    RefusedCase{ "NoPayload", 0, 0,
                 "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 0 bytes, shorter than its fixed part of 27896 bytes\r\n" },
    RefusedCase{ "OneQtgEntryShort", CxlTest::Cedt::QtgOffset (2), 3,
                 "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 27912 bytes, shorter than the 27920 bytes its 3 QTG entries need\r\n" },
    RefusedCase{ "AllQtgEntriesMissing", CxlTest::Cedt::kFixedPart, 255,
                 "[CXL] ERROR: InitializeCxlPlatformDevice - CEDT HOB payload is 27896 bytes, shorter than the 29936 bytes its 255 QTG entries need\r\n" }
  ),
  [] (const ::testing::TestParamInfo<RefusedCase> &Info) { return std::string (Info.param.Name); }
);

struct HostDataCase {
  const char *Name;
  int         Section;  // the HOB that ends the list
  bool        EndHob;   // an end HOB follows it
  Placement   Where;
  int         Short;  // bytes the HOB's payload lacks of its section
};

class GuardedHostDataTest : public ::testing::TestWithParam<HostDataCase> {};

// One host-data HOB, of exactly its section's size (or short of it), ends
// the list: the constructor copies the section without reading past the HOB,
// or, for a short one, refuses it without reading it at all.
TEST_P (GuardedHostDataTest, SectionCopiedFromInsideTheHob)
{
  const HostDataCase &Case     = GetParam ();
  const EFI_GUID     *Names[3] = { &gLnkHostDataHob1Guid, &gLnkHostDataHob2Guid, &gLnkHostDataHob3Guid };
  Emu::HobListBuilder Others;
  for (int Number = 1; Number <= 3; Number++) {
    if (Number != Case.Section) {
      Others.AddGuidHob (*Names[Number - 1], CxlTest::HostDataSection (Number));
    }
  }
  Bytes Section = CxlTest::HostDataSection (Case.Section);
  Section.resize (Section.size () - (size_t)Case.Short);
  const Bytes List = Cat ({ Phit (), Others.Build (false), ExactGuidHob (*Names[Case.Section - 1], Section),
                            Case.EndHob ? kEndHob : Bytes () });
  PlacedList  Placed (List, Case.Where);

  Emu::EmuMachine Machine;
  CxlTest::UseMachineTables (Machine, Placed.Start ());
  EFI_STATUS Status = EFI_ABORTED;
  ASSERT_TRUE (CxlTest::RunCatchingFaults ("the host-data constructor", [&] { Status = LnkHostDataLibConstructor (Machine.ImageHandle (), Machine.SystemTable ()); }));
  if (Case.Short != 0) {
    EXPECT_EQ (Status, EFI_NOT_FOUND);
    EXPECT_TRUE (Machine.HandlesWith (gLnkHostDataProtocolGuid).empty ());
    EXPECT_TRUE (Machine.Outstanding ().empty ());
    return;
  }

  ASSERT_EQ (Status, EFI_SUCCESS);
  ASSERT_EQ (Machine.HandlesWith (gLnkHostDataProtocolGuid).size (), 1u);
  const size_t Offsets[3] = { 0, 504, 11184 };
  EXPECT_EQ (std::memcmp ((const uint8_t *)mLnkHostData + Offsets[Case.Section - 1], Section.data (), Section.size ()), 0);
}

INSTANTIATE_TEST_SUITE_P (
  Sections,
  GuardedHostDataTest,
  ::testing::Values (
    HostDataCase{ "Section1AtGuard", 1, false, Placement::GuardPage, 0 },
    HostDataCase{ "Section1ThenEndHob", 1, true, Placement::GuardPage, 0 },
    HostDataCase{ "Section2AtGuard", 2, false, Placement::GuardPage, 0 },
    HostDataCase{ "Section2ThenEndHob", 2, true, Placement::GuardPage, 0 },
    // 643 bytes: a HOB of exactly that length cannot end at a page and
    // start aligned; the exact-size heap block takes the guard's place.
    HostDataCase{ "Section3ExactHeap", 3, false, Placement::ExactHeap, 0 },
    HostDataCase{ "Section3ThenEndHobExactHeap", 3, true, Placement::ExactHeap, 0 },
    HostDataCase{ "Section1ShortBy8AtGuard", 1, false, Placement::GuardPage, 8 },
    HostDataCase{ "Section2ShortBy1ExactHeap", 2, false, Placement::ExactHeap, 1 },
    HostDataCase{ "Section3ShortBy3AtGuard", 3, false, Placement::GuardPage, 3 }
  ),
  [] (const ::testing::TestParamInfo<HostDataCase> &Info) { return std::string (Info.param.Name); }
);

// The guard is real: a read of its first byte ends the process.
TEST (GuardedRegionTest, GuardPageFaults)
{
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  CxlFuzz::GuardedRegion Region (100);
  uint8_t               *Last = Region.PlaceAtEnd (Bytes (100, 7)) + 99;
  EXPECT_EQ (*Last, 7);
  EXPECT_DEATH ({ volatile uint8_t Byte = *(volatile uint8_t *)Region.Guard (); (void)Byte; }, "");
}

CxlFuzz::GuardedRegion *mFaulting = nullptr;

// Inside the fault guard the same read fails this test alone, naming the
// guard page, and so does one at the guard's last byte; the next body runs
// normally and the read outside still ends the process.
TEST (GuardedRegionTest, GuardFailsOnlyTheTest)
{
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  CxlFuzz::GuardedRegion Region (100);
  mFaulting = &Region;
  std::ostringstream Address;
  Address << "reading the guard faulted: SIGSEGV at address " << (const void *)Region.Guard ();
  EXPECT_NONFATAL_FAILURE (EXPECT_FALSE (CxlTest::RunCatchingFaults ("reading the guard", [] { volatile uint8_t Byte = *(volatile uint8_t *)mFaulting->Guard (); (void)Byte; })), Address.str ());
  // The guard's last byte: a read that far past the end faults as well.
  EXPECT_NONFATAL_FAILURE (CxlTest::RunCatchingFaults ("reading far past", [] { volatile uint8_t Byte = mFaulting->Guard ()[CxlFuzz::GuardedRegion::kGuardBytes - 1]; (void)Byte; }), "reading far past faulted: SIGSEGV");
  int Ran = 0;
  EXPECT_TRUE (CxlTest::RunCatchingFaults ("a body that reads inside", [&] { Ran = *Region.PlaceAtEnd (Bytes (100, 7)); }));
  EXPECT_EQ (Ran, 7);
  EXPECT_DEATH ({ volatile uint8_t Byte = *(volatile uint8_t *)Region.Guard (); (void)Byte; }, "");
  mFaulting = nullptr;
}

}  // namespace
