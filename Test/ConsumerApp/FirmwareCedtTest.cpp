/** @file
  The CEDT HOB's windows taken from the firmware's CEDT: the walk from the
  ACPI 2.0 root pointer to the table, each damaged length or checksum on the
  way as a row with its reason; and the filling of the HOB's records from
  the CFMWS subtables, each window the HOB cannot hold as a row with its
  exact error line. Tables are real bytes at real addresses.
**/
#include "CedtTestTables.h"
#include "ConsumerAppDoubles.h"
#include "FaultGuard.h"
#include "TestBytes.h"

#include "ConsumerApp.h"

#include <Library/CedtBuilderLib.h>
#include <CxlRunPlan.h>
extern "C" {
#include <Library/BaseLib.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ConsumerAppDoubles;
using Bytes = std::vector<uint8_t>;
// The windows in the layout an operating system reads.
using Cfmws = CedtTestTables::Window;
using CedtTestTables::Put;

// Sets the byte at At so that the first Length bytes sum to 0.
void
Checksum (Bytes &B, std::size_t At, std::size_t Length)
{
  B[At]       = 0;
  uint8_t Sum = 0;
  for (std::size_t I = 0; I < Length; I++) {
    Sum = uint8_t (Sum + B[I]);
  }
  B[At] = uint8_t (0 - Sum);
}

// An ACPI table: 36-byte header with Signature, then Body; checksum right.
Bytes
Table (const char *Signature, const Bytes &Body)
{
  Bytes T (36, 0);
  std::memcpy (T.data (), Signature, 4);
  T.insert (T.end (), Body.begin (), Body.end ());
  Put (T, 4, T.size (), 4);
  T[8] = 1;
  Checksum (T, 9, T.size ());
  return T;
}

Bytes
ChbsBytes (uint32_t Uid)
{
  Bytes S (32, 0);
  Put (S, 2, 32, 2);
  Put (S, 4, Uid, 4);
  return S;
}

Bytes
Cedt (const std::vector<Cfmws> &Windows)
{
  Bytes Body = ChbsBytes (12);
  for (const Cfmws &W : Windows) {
    Bytes S = CedtTestTables::Cfmws (W);
    Body.insert (Body.end (), S.begin (), S.end ());
  }
  return Table ("CEDT", Body);
}

constexpr uint64_t GiB = 1ull << 30;

// What QEMU writes for a 4 GiB window on bridge 12 and an 8 GiB 2-way one after it.
const std::vector<Cfmws> QemuWindows = {
  { 4 * GiB + 256 * (1ull << 20), 4 * GiB, 0, 0, 0xF, 0, { 12 } },
  { 8 * GiB + 256 * (1ull << 20), 8 * GiB, 1, 5, 0xF, 0, { 12, 222 } },
};

// The tables at real addresses: RSDP -> XSDT -> each of Tables.
struct Firmware {
  std::vector<std::unique_ptr<Bytes>> Tables;
  Bytes                               Xsdt;
  Bytes                               Rsdp;

  explicit Firmware (const std::vector<Bytes> &Listed)
  {
    Bytes Entries;
    for (const Bytes &T : Listed) {
      Tables.push_back (std::make_unique<Bytes> (T));
      Bytes Address (8, 0);
      Put (Address, 0, uint64_t (uintptr_t (Tables.back ()->data ())), 8);
      Entries.insert (Entries.end (), Address.begin (), Address.end ());
    }
    Xsdt = Table ("XSDT", Entries);
    Rsdp.assign (36, 0);
    std::memcpy (Rsdp.data (), "RSD PTR ", 8);
    Rsdp[15] = 2;
    Put (Rsdp, 20, 36, 4);
    Seal ();
  }

  // Points the root at the XSDT and sets both root checksums.
  void Seal ()
  {
    Put (Rsdp, 24, uint64_t (uintptr_t (Xsdt.data ())), 8);
    Checksum (Rsdp, 8, 20);
    Checksum (Rsdp, 32, 36);
  }
};

struct WalkRow {
  const char                      *Name;
  std::function<void (Firmware &)> Damage;
  const char                      *Why;  ///< nullptr: the second table, the first CEDT, is found
};

std::ostream &
operator<< (std::ostream &Out, const WalkRow &Row)
{
  return Out << Row.Name;
}

const WalkRow WalkRows[] = {
  { "intact", [] (Firmware &) {}, nullptr },
  { "root signature", [] (Firmware &F) { F.Rsdp[0] = 'X'; F.Seal (); }, "the root pointer's signature or checksum is wrong" },
  { "root checksum", [] (Firmware &F) { F.Rsdp[8]++; }, "the root pointer's signature or checksum is wrong" },
  { "root revision 1", [] (Firmware &F) { F.Rsdp[15] = 1; F.Seal (); },
    "the root pointer has no XSDT (revision below 2, or a wrong length or extended checksum)" },
  { "root extended checksum", [] (Firmware &F) { F.Rsdp[32]++; },
    "the root pointer has no XSDT (revision below 2, or a wrong length or extended checksum)" },
  { "root length 35", [] (Firmware &F) { Put (F.Rsdp, 20, 35, 4); F.Seal (); },
    "the root pointer has no XSDT (revision below 2, or a wrong length or extended checksum)" },
  { "XSDT checksum", [] (Firmware &F) { F.Xsdt[9]++; }, "the XSDT is damaged (signature, length or checksum)" },
  { "XSDT length past its checksum", [] (Firmware &F) { Put (F.Xsdt, 4, F.Xsdt.size () + 8, 4); }, "the XSDT is damaged (signature, length or checksum)" },
  { "XSDT length 35", [] (Firmware &F) { Put (F.Xsdt, 4, 35, 4); }, "the XSDT is damaged (signature, length or checksum)" },
  { "XSDT entries not whole", [] (Firmware &F) {
     F.Xsdt.push_back (0);
     Put (F.Xsdt, 4, F.Xsdt.size (), 4);
     Checksum (F.Xsdt, 9, F.Xsdt.size ());
   },
    "the XSDT's entries are not whole 8-byte addresses" },
  { "CEDT checksum", [] (Firmware &F) { (*F.Tables[1])[9]++; }, "the table is damaged (length or checksum)" },
  { "CEDT length 35", [] (Firmware &F) { Put (*F.Tables[1], 4, 35, 4); }, "the table is damaged (length or checksum)" },
  { "no CEDT listed", [] (Firmware &F) {
     F.Xsdt.resize (36 + 8);
     Put (F.Xsdt, 4, F.Xsdt.size (), 4);
     Checksum (F.Xsdt, 9, F.Xsdt.size ());
   },
    "the XSDT lists no such table" },
};

class AcpiWalk : public ::testing::TestWithParam<WalkRow> {};

// An OEM table, then two CEDTs: the first CEDT is the one taken.
TEST_P (AcpiWalk, FindsTheFirstCedtOrSaysWhy)
{
  Firmware F ({ Table ("OEM1", Bytes (4, 7)), Cedt (QemuWindows), Cedt ({}) });
  GetParam ().Damage (F);
  const UINT8 *Found  = nullptr;
  UINT32       Length = 0;
  const char  *Why    = nullptr;
  // The walk follows the XSDT's addresses anywhere: a wrong step faults, and fails this row alone.
  ASSERT_TRUE (CxlTest::RunCatchingFaults ("the walk", [&] { Why = FindAcpiTable (F.Rsdp.data (), CEDT_SIGNATURE, &Found, &Length); }));
  if (GetParam ().Why == nullptr) {
    ASSERT_EQ (Why, nullptr) << Why;
    EXPECT_EQ (Found, F.Tables[1]->data ());
    EXPECT_EQ (Length, F.Tables[1]->size ());
  } else {
    ASSERT_NE (Why, nullptr);
    EXPECT_STREQ (Why, GetParam ().Why);
    EXPECT_EQ (Found, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, AcpiWalk, ::testing::ValuesIn (WalkRows));

TEST (AcpiWalk, NoRootPointer)
{
  const UINT8 *Found  = nullptr;
  UINT32       Length = 0;
  EXPECT_STREQ (FindAcpiTable (nullptr, CEDT_SIGNATURE, &Found, &Length), "no ACPI 2.0 root pointer in the configuration table");
}

constexpr uint64_t First = 0x7FB70000;

// The firmware's memory from address First: the root pointer, an XSDT of
// one entry, the CEDT; Damage changes it and may cut it.
struct MemoryRow {
  const char                   *Name;
  std::function<void (Bytes &)> Damage;
  uint64_t                      RootAt;  ///< offset of the root pointer in the memory
  const char                   *Why;     ///< nullptr: the CEDT at offset 80 is found
};

std::ostream &
operator<< (std::ostream &Out, const MemoryRow &Row)
{
  return Out << Row.Name;
}

Bytes
FlatMemory ()
{
  Bytes Entry (8, 0);
  Put (Entry, 0, First + 80, 8);
  Bytes Memory (36, 0);
  std::memcpy (Memory.data (), "RSD PTR ", 8);
  Memory[15] = 2;
  Put (Memory, 20, 36, 4);
  Put (Memory, 24, First + 36, 8);
  Checksum (Memory, 8, 20);
  Checksum (Memory, 32, 36);
  const Bytes Xsdt = Table ("XSDT", Entry);
  const Bytes Cedt = ::Cedt (QemuWindows);
  Memory.insert (Memory.end (), Xsdt.begin (), Xsdt.end ());
  Memory.insert (Memory.end (), Cedt.begin (), Cedt.end ());
  return Memory;
}

// Points the XSDT's entry at Address and fixes the XSDT's checksum.
void
Entry (Bytes &M, uint64_t Address)
{
  Put (M, 72, Address, 8);
  M[45]       = 0;
  uint8_t Sum = 0;
  for (std::size_t I = 36; I < 80; I++) {
    Sum = uint8_t (Sum + M[I]);
  }
  M[45] = uint8_t (0 - Sum);
}

const MemoryRow MemoryRows[] = {
  { "whole", [] (Bytes &) {}, 0, nullptr },
  { "memory ends inside the CEDT", [] (Bytes &M) { M.pop_back (); }, 0, "the table is damaged (length or checksum)" },
  { "entry past the memory", [] (Bytes &M) { Entry (M, First + M.size ()); }, 0, "an XSDT entry points outside the tables' memory" },
  { "entry below the memory", [] (Bytes &M) { Entry (M, First - 8); }, 0, "an XSDT entry points outside the tables' memory" },
  { "XSDT address past the memory", [] (Bytes &M) {
     Put (M, 24, First + M.size (), 8);
     Checksum (M, 8, 20);
     Checksum (M, 32, 36);
   },
    0, "the XSDT address points outside the tables' memory" },
  { "root pointer in the last 19 bytes", [] (Bytes &) {}, 152 + 80 - 19, "the root pointer lies outside the tables' memory" },
  { "root pointer cut after 20 bytes", [] (Bytes &M) { M.resize (20); }, 0, "the root pointer lies outside the tables' memory" },
};

class AcpiWalkIn : public ::testing::TestWithParam<MemoryRow> {};

// The walk reads only the memory it is given: an address outside it is refused, not followed.
TEST_P (AcpiWalkIn, FindsTheCedtOrRefusesWhatLiesOutside)
{
  Bytes M = FlatMemory ();
  ASSERT_EQ (M.size (), 152u + 80u);
  GetParam ().Damage (M);
  const CONSUMER_ACPI_MEMORY Memory = { First, First + M.size () - 1, UINTN (uintptr_t (M.data ())) };
  const UINT8               *Found  = nullptr;
  UINT32                     Length = 0;
  const char                *Why    = FindAcpiTableIn (Memory, First + GetParam ().RootAt, CEDT_SIGNATURE, &Found, &Length);
  if (GetParam ().Why == nullptr) {
    ASSERT_EQ (Why, nullptr) << Why;
    EXPECT_EQ (Found, M.data () + 80);
    EXPECT_EQ (Length, 152u);
  } else {
    ASSERT_NE (Why, nullptr);
    EXPECT_STREQ (Why, GetParam ().Why);
    EXPECT_EQ (Found, nullptr);
    EXPECT_EQ (Length, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, AcpiWalkIn, ::testing::ValuesIn (MemoryRows));

// A HOB list of one CEDT GUID HOB of PayloadBytes, then the end HOB, in a
// block far longer than the payload, so that a weakened size check shows in
// the status rather than as a read past the block.
struct HobList {
  Bytes List;

  explicit HobList (std::size_t PayloadBytes, const EFI_GUID &Name = gCxlCedtHobGuid)
      : List (24 + sizeof (CXL_CEDT_HOB_DATA) + 64, 0)
  {
    Put (List, 0, 4, 2);  // a GUID extension HOB
    Put (List, 2, 24 + PayloadBytes, 2);
    std::memcpy (&List[8], &Name, sizeof (EFI_GUID));
    Put (List, 24 + PayloadBytes, 0xFFFF, 2);  // the end HOB
    Put (List, 24 + PayloadBytes + 2, 8, 2);
  }
};

struct HobRow {
  const char *Name;
  std::size_t PayloadBytes;  ///< the CEDT HOB's payload
  bool        OtherName;     ///< the HOB carries another GUID
  EFI_STATUS  Status;
};

std::ostream &
operator<< (std::ostream &Out, const HobRow &Row)
{
  return Out << Row.Name;
}

const EFI_GUID OtherGuid = { 0x11111111, 0x2222, 0x3333, { 4, 4, 4, 4, 4, 4, 4, 4 } };

const HobRow HobRows[] = {
  { "the fixed part exactly", sizeof (CXL_CEDT_HOB_DATA), false, EFI_SUCCESS },
  { "one byte short of the fixed part", sizeof (CXL_CEDT_HOB_DATA) - 1, false, EFI_NOT_FOUND },
  { "eight bytes short of the fixed part", sizeof (CXL_CEDT_HOB_DATA) - 8, false, EFI_NOT_FOUND },
  { "no payload", 0, false, EFI_NOT_FOUND },
  { "another GUID", sizeof (CXL_CEDT_HOB_DATA), true, EFI_NOT_FOUND },
};

class CedtHobLookup : public ::testing::TestWithParam<HobRow> {
 protected:
  void TearDown () override { Reset (); }
};

// The firmware's windows go only into a CEDT HOB that holds the whole fixed
// part; a shorter one is no HOB to fill, and the error line says so.
TEST_P (CedtHobLookup, FillsOnlyAWholeHob)
{
  Reset ();
  Firmware     F ({ Cedt (QemuWindows) });
  HobList      Hobs (GetParam ().PayloadBytes, GetParam ().OtherName ? OtherGuid : gCxlCedtHobGuid);
  UINT8        Placement[2] = { 0, 0 };
  PLAN_RECORD  Record       = { CXL_RUN_PLAN_CEDT_FROM_FIRMWARE, sizeof (Placement), Placement };
  CONSUMER_RUN Run          = {};
  Run.Plan.RecordCount      = 1;
  Run.Plan.Records          = &Record;
  gHobList                  = Hobs.List.data ();
  gAcpi20Rsdp               = F.Rsdp.data ();

  EXPECT_EQ (FillCedtHobFromFirmware (Run), GetParam ().Status) << gChannelText[1];
  const CXL_CEDT_HOB_DATA *Hob = (const CXL_CEDT_HOB_DATA *)&Hobs.List[24];
  if (GetParam ().Status == EFI_SUCCESS) {
    EXPECT_EQ (Hob->Record[0].CfmwsCount, 2);
  } else {
    EXPECT_EQ (gChannelText[1], "{\"event\":\"error\",\"stage\":\"cedt-from-firmware\",\"status\":\"0x800000000000000e\",\"message\":\"the HOB list has no CEDT HOB to fill\"}\n");
  }
}

INSTANTIATE_TEST_SUITE_P (Rows, CedtHobLookup, ::testing::ValuesIn (HobRows));

// The HOB's payload, zeroed but for a marker in every slot's QTG id, so the test sees what was written.
std::unique_ptr<CXL_CEDT_HOB_DATA>
EmptyHob ()
{
  auto Hob = std::make_unique<CXL_CEDT_HOB_DATA> ();
  std::memset (Hob.get (), 0, sizeof (*Hob));
  return Hob;
}

const CXL_CEDT_CFMWS_ENTRY &
Slot (const CXL_CEDT_HOB_DATA &Hob, std::size_t Record, std::size_t Index)
{
  return Hob.Record[Record].Cfmws[Index];
}

class CedtHobWindows : public ::testing::Test {
 protected:
  void SetUp () override { Reset (); }
  void TearDown () override { Reset (); }
};

// Record 0 by default: each window in units of 256 MiB, its fields and targets, reported as taken.
TEST_F (CedtHobWindows, FillRecordZeroAndReportEach)
{
  Bytes Table = Cedt (QemuWindows);
  Bytes Plan  = { 0, 0 };
  auto  Hob   = EmptyHob ();
  ASSERT_EQ (FillCedtHobWindows (Table.data (), UINT32 (Table.size ()), Plan.data (), UINT32 (Plan.size ()), Hob.get ()), EFI_SUCCESS) << gChannelText[1];
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 2);
  for (std::size_t R = 1; R < 4; R++) {
    EXPECT_EQ (Hob->Record[R].CfmwsCount, 0);
  }
  const CXL_CEDT_CFMWS_ENTRY &W = Slot (*Hob, 0, 1);
  EXPECT_EQ (ReadUnaligned32 (&W.BaseHpa), 0x21u);
  EXPECT_EQ (ReadUnaligned32 (&W.WindowSize), 0x20u);
  EXPECT_EQ (W.EncodedInterleaveWays, 1);
  EXPECT_EQ (W.HostBridgeInterleaveGranularity, 5);
  EXPECT_EQ (W.TargetCount, 2);
  EXPECT_EQ (ReadUnaligned32 (&W.InterleaveTargetList[0]), 12u);
  EXPECT_EQ (ReadUnaligned32 (&W.InterleaveTargetList[1]), 222u);
  EXPECT_EQ (ReadUnaligned16 (&W.WindowRestrictions), 0xF);
  EXPECT_EQ (ReadUnaligned32 (&Slot (*Hob, 0, 0).BaseHpa), 0x11u);

  std::string Expected = "{\"event\":\"firmware-cedt\",\"address\":\"0x" + [&] {
    char Text[17];
    std::snprintf (Text, sizeof (Text), "%016llx", (unsigned long long)(uintptr_t)Table.data ());
    return std::string (Text);
  }() + "\",\"length\":" +
                         std::to_string (Table.size ()) + ",\"chbs\":1,\"cfmws\":2}\n";
  Expected += "{\"event\":\"firmware-cfmws\",\"index\":0,\"record\":0,\"slot\":0,\"bytes\":\"" + CxlHarness::ToHex (CedtTestTables::Cfmws (QemuWindows[0])) + "\"}\n";
  Expected += "{\"event\":\"firmware-cfmws\",\"index\":1,\"record\":0,\"slot\":1,\"bytes\":\"" + CxlHarness::ToHex (CedtTestTables::Cfmws (QemuWindows[1])) + "\"}\n";
  EXPECT_EQ (gChannelText[1], Expected);
}

// The plan's list puts window 0 in record 2; window 1, past the list, goes to the default record 3.
TEST_F (CedtHobWindows, FillTheRecordsThePlanNames)
{
  Bytes Table = Cedt (QemuWindows);
  Bytes Plan  = { 3, 1, 2 };
  auto  Hob   = EmptyHob ();
  ASSERT_EQ (FillCedtHobWindows (Table.data (), UINT32 (Table.size ()), Plan.data (), UINT32 (Plan.size ()), Hob.get ()), EFI_SUCCESS);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 0);
  EXPECT_EQ (Hob->Record[2].CfmwsCount, 1);
  EXPECT_EQ (Hob->Record[3].CfmwsCount, 1);
  EXPECT_EQ (ReadUnaligned32 (&Slot (*Hob, 2, 0).BaseHpa), 0x11u);
  EXPECT_EQ (ReadUnaligned32 (&Slot (*Hob, 3, 0).BaseHpa), 0x21u);
}

struct RefusalRow {
  const char                   *Name;
  std::function<void (Cfmws &)> Change;
  Bytes                         Plan;
  EFI_STATUS                    Status;
  std::string                   Message;
  std::size_t                   Ahead = 0;  ///< copies of the first window put before the two
};

// A plan listing Count windows for each named record in turn; the rest go to Default.
Bytes
ListedPlan (uint8_t Default, std::initializer_list<std::pair<uint8_t, std::size_t>> Runs)
{
  Bytes Plan = { Default, 0 };
  for (const auto &Run : Runs) {
    Plan.insert (Plan.end (), Run.second, Run.first);
  }
  Plan[1] = uint8_t (Plan.size () - 2);
  return Plan;
}

std::ostream &
operator<< (std::ostream &Out, const RefusalRow &Row)
{
  return Out << Row.Name;
}

const RefusalRow RefusalRows[] = {
  { "base off 256 MiB", [] (Cfmws &W) { W.Base += 1ull << 20; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its base or size is not a whole number of the HOB's 256 MiB units" },
  { "size off 256 MiB", [] (Cfmws &W) { W.Size -= 4096; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its base or size is not a whole number of the HOB's 256 MiB units" },
  // The unit's top bit: a mask one bit short takes these.
  { "base 128 MiB off", [] (Cfmws &W) { W.Base += 1ull << 27; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its base or size is not a whole number of the HOB's 256 MiB units" },
  { "size 128 MiB off", [] (Cfmws &W) { W.Size += 1ull << 27; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its base or size is not a whole number of the HOB's 256 MiB units" },
  { "base past 32 bits of units", [] (Cfmws &W) { W.Base= (1ull << 60); }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its base or size is not a whole number of the HOB's 256 MiB units" },
  { "15 targets", [] (Cfmws &W) { W.Targets.assign (15, 12); }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: it has more targets than the HOB's 14" },
  { "QTG id 256", [] (Cfmws &W) { W.Qtg= 256; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its QTG id does not fit the HOB's byte" },
  { "granularity 0x105", [] (Cfmws &W) { W.Granularity= 0x105; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its encoded granularity does not fit the HOB's byte" },
  { "granularity 0x100", [] (Cfmws &W) { W.Granularity= 0x100; }, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 1: its encoded granularity does not fit the HOB's byte" },
  { "record 4", [] (Cfmws &) {}, { 4, 0 }, EFI_UNSUPPORTED, "CFMWS 0: the plan puts it in a record past the HOB's 4" },
  { "listed record 4", [] (Cfmws &) {}, { 0, 2, 0, 4 }, EFI_UNSUPPORTED, "CFMWS 1: the plan puts it in a record past the HOB's 4" },
  { "list shorter than its count", [] (Cfmws &) {}, { 0, 2, 0 }, EFI_VOLUME_CORRUPTED, "the plan's record lists fewer window records than it counts" },
  // 97 windows for one record: the 97th would land on the next record's first bytes.
  { "record 0 full", [] (Cfmws &) {}, { 0, 0 }, EFI_UNSUPPORTED, "CFMWS 96: its record's 96 slots are full", 95 },
  { "listed record 2 full", [] (Cfmws &) {}, ListedPlan (0, { { 2, 97 } }), EFI_UNSUPPORTED, "CFMWS 96: its record's 96 slots are full", 95 },
  { "record 3 full", [] (Cfmws &) {}, { 3, 0 }, EFI_UNSUPPORTED, "CFMWS 96: its record's 96 slots are full", 95 },
  // 256 windows, no record full: 96 each in records 0 and 1, 63 in record 3, then one more.
  { "256 windows", [] (Cfmws &) {}, ListedPlan (3, { { 0, 96 }, { 1, 96 } }), EFI_UNSUPPORTED, "CFMWS 255: the HOB holds 255 windows at most", 254 },
};

class CedtHobRefusal : public ::testing::TestWithParam<RefusalRow> {
 protected:
  void TearDown () override { Reset (); }
};

// A window the HOB cannot hold ends the fill with the row's status and exact error line.
TEST_P (CedtHobRefusal, EndsWithItsErrorLine)
{
  Reset ();
  std::vector<Cfmws> Windows = QemuWindows;
  GetParam ().Change (Windows[1]);
  Windows.insert (Windows.begin (), GetParam ().Ahead, QemuWindows[0]);
  Bytes Table = Cedt (Windows);
  Bytes Plan  = GetParam ().Plan;
  auto  Hob   = EmptyHob ();
  EXPECT_EQ (FillCedtHobWindows (Table.data (), UINT32 (Table.size ()), Plan.data (), UINT32 (Plan.size ()), Hob.get ()), GetParam ().Status);
  const std::size_t Last = gChannelText[1].rfind ("{\"event\"");
  ASSERT_NE (Last, std::string::npos) << gChannelText[1];
  std::string Tail = gChannelText[1].substr (Last);
  char        Status[32];
  std::snprintf (Status, sizeof (Status), "0x%016llx", (unsigned long long)GetParam ().Status);
  EXPECT_EQ (Tail, "{\"event\":\"error\",\"stage\":\"cedt-from-firmware\",\"status\":\"" + std::string (Status) + "\",\"message\":\"" + GetParam ().Message + "\"}\n");
}

INSTANTIATE_TEST_SUITE_P (Rows, CedtHobRefusal, ::testing::ValuesIn (RefusalRows));

// A table whose subtables do not tile it is refused before any window is taken.
TEST_F (CedtHobWindows, UntiledTableIsRefusedWhole)
{
  Bytes Table = Cedt (QemuWindows);
  Put (Table, 36 + 2, 31, 2);  // the CHBS one byte short
  Bytes Plan = { 0, 0 };
  auto  Hob  = EmptyHob ();
  EXPECT_EQ (FillCedtHobWindows (Table.data (), UINT32 (Table.size ()), Plan.data (), UINT32 (Plan.size ()), Hob.get ()), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ (Hob->Record[0].CfmwsCount, 0);
}

}  // namespace
