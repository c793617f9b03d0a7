/** @file
  The CEDT table builder driver (CxlCedtTable) on the emulated boot
  services: its entry registers in the ready-to-boot group, and the group's
  signal, as the boot manager sends it, replaces the firmware's CEDT kept by
  FakeAcpiTables. Each case checks the DEBUG lines at their levels, what
  was uninstalled and installed, the tables the XSDT lists, the events left
  open and that every pool block the driver took was given back.
**/
#include "CedtTestTables.h"
#include "FakeAcpiTables.h"
#include "FaultGuard.h"
#include "RecordingDebugLib.h"

#include <EmuMachine.h>

extern "C" {
#include <Library/UefiBootServicesTableLib.h>
}

#include "CxlCedtTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace CedtTestTables;
using ConsumerAppDoubles::FakeAcpiTables;

// PrintLib writes each "\n" of a format as "\r\n", as a serial console wants it.
constexpr UINTN kInfo  = 0x00000040;
constexpr UINTN kError = 0x80000000;

EFI_GUID ReadyToBootGuid = { 0x7ce88fb3, 0x4bd7, 0x4679, { 0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b } };
EFI_GUID SdtGuid         = { 0xeb97088e, 0xcfdf, 0x49c6, { 0xbe, 0x4b, 0xd9, 0x06, 0xa5, 0xb2, 0x0e, 0x86 } };
EFI_GUID TableGuid       = { 0xffe06bdd, 0x6107, 0x46a6, { 0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c } };
EFI_GUID Acpi20Guid      = { 0x8868e871, 0xe4f1, 0x11d3, { 0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81 } };
EFI_GUID CxlGuid         = { 0x7708c163, 0xdbe5, 0x4c66, { 0xa1, 0xef, 0x7e, 0x9d, 0xc1, 0xed, 0xc6, 0x15 } };

// A window on bridge 12, then one over bridges 12 and 222.
const std::vector<Window> Windows = {
  { 0x110000000ull, 0x100000000ull, 0, 0, 0xF, 0, { 12 } },
  { 0x210000000ull, 0x200000000ull, 1, 5, 0xF, 1, { 12, 222 } },
};

// The firmware's CEDT (an emulator's: CHBS 12, the first window, CHBS 222,
// the second), which describes the machine as the protocol does.
const Bytes FirmwareCedt  = Table ("CEDT", Cat ({ Chbs (12), Cfmws (Windows[0]), Chbs (222), Cfmws (Windows[1]) }));
const Bytes OtherTable    = Table ("APIC", Bytes (8, 0x11));
const Bytes KeptSubtables = Cat ({ Chbs (12), Chbs (222) });

const RecordedLine EntryLine = { kInfo, "[CXL] InitializeCxlCedtTable - the CEDT is replaced at ready to boot\r\n" };

RecordedLine
DoneLine (std::size_t Length, std::size_t Cfmws, const void *At, std::size_t Replaced)
{
  char Text[200];
  std::snprintf (Text, sizeof (Text), "[CXL] CxlCedtTableReadyToBoot - CEDT of %zu bytes with %zu CFMWS installed at 0x%016llX in place of %zu firmware CEDT\r\n", Length, Cfmws, (unsigned long long)(uintptr_t)At, Replaced);
  return { kInfo, Text };
}

RecordedLine
ErrorLine (const std::string &Why)
{
  return { kError, "[CXL] ERROR: CxlCedtTableReadyToBoot - " + Why + "\r\n" };
}

const RecordedLine SameLine = { kInfo, "[CXL] CxlCedtTableReadyToBoot - each of the 2 windows is the firmware's CFMWS at its base, byte for byte\r\n" };

class CxlCedtTableTest : public ::testing::Test {
 public:
  void SetUp () override
  {
    gDebugLines.clear ();
    mCxlCedtTableEvent = nullptr;
    mCxlCedtTableRan   = FALSE;
    FakeCxl::Current   = &Cxl;
    Cxl.Served         = Windows;
    gST                = Machine.SystemTable ();
    gBS                = Machine.BootServices ();
    gImageHandle       = Machine.ImageHandle ();
    Machine.SetConfigurationTable (Acpi20Guid, (void *)Acpi.Rsdp ());
  }

  void TearDown () override
  {
    EXPECT_TRUE (Machine.Outstanding ().empty ()) << "pool the driver did not give back";
    FakeCxl::Current = nullptr;
    gST              = nullptr;
    gBS              = nullptr;
    gImageHandle     = nullptr;
  }

  void InstallAll ()
  {
    Machine.InstallProtocol (nullptr, SdtGuid, &Acpi.Sdt);
    Machine.InstallProtocol (nullptr, TableGuid, &Acpi.Table);
    Machine.InstallProtocol (nullptr, CxlGuid, &Cxl.Protocol);
  }

  // Takes the protocol of Guid away again, as a firmware without it would be.
  void Drop (const EFI_GUID &Guid)
  {
    EFI_GUID   Copy   = Guid;
    EFI_HANDLE Handle = Machine.HandlesWith (Guid).at (0);
    ASSERT_EQ (gBS->UninstallProtocolInterface (Handle, &Copy, Machine.InterfaceOn (Handle, Guid)), EFI_SUCCESS);
  }

  // The ready-to-boot signal as the boot manager sends it. The driver's walk
  // follows the XSDT's addresses anywhere: a wrong step faults, and fails
  // this test alone (EFI_ABORTED).
  EFI_STATUS Signal ()
  {
    EFI_STATUS Status = EFI_ABORTED;
    CxlTest::RunCatchingFaults ("the ready-to-boot signal", [&] { Status = Machine.SignalEventGroup (ReadyToBootGuid); });
    return Status;
  }

  // The driver as the DXE dispatcher starts it; its one line.
  void Start ()
  {
    ASSERT_EQ (InitializeCxlCedtTable (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);
    ASSERT_EQ (gDebugLines, std::vector<RecordedLine> ({ EntryLine }));
    ASSERT_EQ (Machine.OpenEventCount (), 1u);
    gDebugLines.clear ();
  }

  Emu::EmuMachine Machine;
  FakeAcpiTables  Acpi;
  FakeCxl         Cxl;
};

// The protocol's windows replace the firmware's CEDT at the first signal;
// the second signal (a later boot option) changes nothing and logs nothing.
TEST_F (CxlCedtTableTest, ReplacedOnceThoughSignalledTwice)
{
  InstallAll ();
  Acpi.Add (OtherTable);
  UINTN Key = Acpi.Add (FirmwareCedt);
  Start ();
  EXPECT_TRUE (Acpi.InstallCalls.empty ()) << "nothing happens before ready to boot";

  ASSERT_EQ (Signal (), EFI_SUCCESS);
  ASSERT_EQ (Signal (), EFI_SUCCESS);

  const Bytes Want = Built (FirmwareCedt, KeptSubtables, Windows);
  EXPECT_EQ (Acpi.UninstallCalls, std::vector<UINTN> ({ Key }));
  EXPECT_EQ (Acpi.InstallCalls, std::vector<Bytes> ({ Want }));
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ OtherTable, Want }));
  ASSERT_EQ (Acpi.ListedAddresses ().size (), 2u);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ SameLine, DoneLine (Want.size (), 2, Acpi.ListedAddresses ()[1], 1) }));
  EXPECT_EQ (Machine.OpenEventCount (), 0u) << "the driver's event is closed once it ran";
}

struct DifferRow {
  const char               *Name;
  Bytes                     Firmware;
  std::vector<RecordedLine> Lines;  ///< before the done line
};

std::ostream &
operator<< (std::ostream &Out, const DifferRow &Row)
{
  return Out << Row.Name;
}

Window
With (Window W, const std::function<void (Window &)> &Change)
{
  Change (W);
  return W;
}

const DifferRow DifferRows[] = {
  { "a window of the firmware's own",
    Table ("CEDT", Cat ({ Chbs (12), Cfmws ({ 0x180000000ull, 0x40000000ull, 0, 0, 0xF, 0, { 12 } }), Chbs (222) })),
    { ErrorLine ("window 0 [0x110000000-0x20FFFFFFF]: the firmware's CEDT has no CFMWS at its base"),
      ErrorLine ("window 1 [0x210000000-0x40FFFFFFF]: the firmware's CEDT has no CFMWS at its base"),
      ErrorLine ("the firmware's CFMWS 0 [0x180000000-0x1BFFFFFFF] is no window of the protocol") } },
  { "another QTG id", Table ("CEDT", Cat ({ Chbs (12), Cfmws (Windows[0]), Cfmws (With (Windows[1], [] (Window &W) { W.Qtg = 0; })) })), { ErrorLine ("window 1 [0x210000000-0x40FFFFFFF]: the firmware's CFMWS 1 gives QTG id 0, the protocol 1") } },
  { "another QTG id, high byte", Table ("CEDT", Cat ({ Cfmws (With (Windows[0], [] (Window &W) { W.Qtg = 0x0100; })), Cfmws (Windows[1]) })), { ErrorLine ("window 0 [0x110000000-0x20FFFFFFF]: the firmware's CFMWS 0 gives QTG id 256, the protocol 0") } },
  { "another QTG id and restrictions", Table ("CEDT", Cat ({ Cfmws (Windows[0]), Cfmws (With (Windows[1], [] (Window &W) { W.Qtg = 0; W.Restrictions = 0x7; })) })), { ErrorLine ("window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 32 on") } },
  { "another QTG id and a target", Table ("CEDT", Cat ({ Cfmws (Windows[0]), Cfmws (With (Windows[1], [] (Window &W) { W.Qtg = 0; W.Targets[1] = 7; })) })), { ErrorLine ("window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 34 on") } },
  { "another size", Table ("CEDT", Cat ({ Cfmws (With (Windows[0], [] (Window &W) { W.Size = 0x10000000ull; })), Cfmws (Windows[1]) })), { ErrorLine ("window 0 [0x110000000-0x20FFFFFFF] differs from the firmware's CFMWS 0 from byte 19 on") } },
  { "a third target", Table ("CEDT", Cat ({ Cfmws (Windows[0]), Cfmws (With (Windows[1], [] (Window &W) { W.Targets.push_back (7); })) })), { ErrorLine ("window 1 [0x210000000-0x40FFFFFFF] differs from the firmware's CFMWS 1 from byte 2 on") } },
  { "the second window missing", Table ("CEDT", Cat ({ Chbs (12), Cfmws (Windows[0]) })), { ErrorLine ("window 1 [0x210000000-0x40FFFFFFF]: the firmware's CEDT has no CFMWS at its base") } },
  { "a window more", Table ("CEDT", Cat ({ Cfmws (Windows[0]), Cfmws (Windows[1]), Cfmws ({ 0x410000000ull, 0x10000000ull, 0, 0, 0xF, 0, { 222 } }) })), { ErrorLine ("the firmware's CFMWS 2 [0x410000000-0x41FFFFFFF] is no window of the protocol") } },
  { "the windows in the other order", Table ("CEDT", Cat ({ Cfmws (Windows[1]), Cfmws (Windows[0]) })), { SameLine } },
  { "no window at all", Table ("CEDT", Cat ({ Chbs (12), Chbs (222) })), { { kInfo, "[CXL] CxlCedtTableReadyToBoot - the firmware's CEDT has no CFMWS to check the 2 windows against\r\n" } } },
};

class Differ : public CxlCedtTableTest, public ::testing::WithParamInterface<DifferRow> {};

// Each window the firmware's CEDT describes otherwise is one error line (the
// firmware and the driver disagree on the machine); the protocol's windows
// still replace the firmware's.
TEST_P (Differ, OneErrorLineEachAndTheProtocolsWindows)
{
  InstallAll ();
  Acpi.Add (GetParam ().Firmware);
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  ASSERT_EQ (Acpi.Listed ().size (), 1u);
  std::vector<RecordedLine> Want = GetParam ().Lines;
  Want.push_back (DoneLine (Acpi.Listed ()[0].size (), 2, Acpi.ListedAddresses ()[0], 1));
  EXPECT_EQ (gDebugLines, Want);
}

INSTANTIATE_TEST_SUITE_P (Rows, Differ, ::testing::ValuesIn (DifferRows));

// No pool for the comparison: said at DEBUG_ERROR, the replacement still made.
TEST_F (CxlCedtTableTest, NoPoolToCompareIsAnError)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Start ();
  Machine.FailAllocation (5);
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  ASSERT_EQ (Acpi.Listed ().size (), 1u);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ ErrorLine ("no pool to check the windows against the firmware's CFMWS"), DoneLine (Acpi.Listed ()[0].size (), 2, Acpi.ListedAddresses ()[0], 1) }));
}

// A driver that published nothing (a refused HOB) leaves a table with the
// firmware's host bridges and no CFMWS: the firmware's own window goes too.
TEST_F (CxlCedtTableTest, NoProtocolInstallsNoCfmws)
{
  InstallAll ();
  Drop (CxlGuid);
  Acpi.Add (FirmwareCedt);
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);

  const Bytes Want = Built (FirmwareCedt, KeptSubtables, {});
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ Want }));
  ASSERT_EQ (Acpi.ListedAddresses ().size (), 1u);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ { kInfo, "[CXL] CxlCedtTableReadyToBoot - no CxlPlatformProtocol: the CEDT gets no CFMWS\r\n" }, DoneLine (Want.size (), 0, Acpi.ListedAddresses ()[0], 1) }));
}

// A firmware without a CEDT gets none: one information line, nothing installed.
TEST_F (CxlCedtTableTest, NoFirmwareCedtBuildsNone)
{
  InstallAll ();
  Acpi.Add (OtherTable);
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_TRUE (Acpi.UninstallCalls.empty ());
  EXPECT_TRUE (Acpi.InstallCalls.empty ());
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ { kInfo, "[CXL] CxlCedtTableReadyToBoot - the firmware installed no CEDT: none built\r\n" } }));
}

struct UnchangedRow {
  const char                                                 *Name;
  std::function<void (CxlCedtTableTest &, Emu::EmuMachine &)> Arrange;
  std::string                                                 Why;
  bool                                                        Built = false;  ///< the table was made (and its windows compared) first
};

std::ostream &
operator<< (std::ostream &Out, const UnchangedRow &Row)
{
  return Out << Row.Name;
}

const UnchangedRow UnchangedRows[] = {
  { "no ACPI table protocol", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Drop (TableGuid); }, "no ACPI table protocol: the firmware's CEDT stays" },
  { "no ACPI protocol at all", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Drop (TableGuid); T.Drop (SdtGuid); }, "no ACPI table protocol: the firmware's CEDT stays" },
  { "no ACPI SDT protocol", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Drop (SdtGuid); }, "no ACPI SDT protocol to find the firmware's CEDT with: nothing changed" },
  { "no pool for the records", [] (CxlCedtTableTest &, Emu::EmuMachine &M) { M.FailAllocation (1); }, "no pool for the window records: the firmware's CEDT stays" },
  { "no pool for a record", [] (CxlCedtTableTest &, Emu::EmuMachine &M) { M.FailAllocation (3); }, "window 1: no record of 32..96 bytes from GetCfmwsData: the firmware's CEDT stays" },
  { "no pool for the table", [] (CxlCedtTableTest &, Emu::EmuMachine &M) { M.FailAllocation (4); }, "CedtBuild made no table: Out of Resources: the firmware's CEDT stays" },
  { "a window whose ways miss its targets", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Cxl.Served[1].Targets= { 12, 222, 7 }; }, "window 1: encoded interleave ways 1 do not name its 3 targets: the firmware's CEDT stays" },
  { "a window answering 17 targets", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Cxl.Served[0].Targets.assign (17, 12); }, "window 0: no record of 32..96 bytes from GetCfmwsData: the firmware's CEDT stays" },
  { "the uninstall refused", [] (CxlCedtTableTest &T, Emu::EmuMachine &) { T.Acpi.FailUninstallAt = 1; T.Acpi.UninstallStatus = EFI_ACCESS_DENIED; }, "UninstallAcpiTable refused the firmware's CEDT 1 of 1: Access Denied; ours was not installed", true },
};

class Kept : public CxlCedtTableTest, public ::testing::WithParamInterface<UnchangedRow> {};

// A replacement that cannot be made changes no table and says why in one
// error line; the firmware's CEDT is what an OS finds.
TEST_P (Kept, OneErrorLineAndTheFirmwaresTable)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Start ();
  GetParam ().Arrange (*this, Machine);
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_TRUE (Acpi.InstallCalls.empty ());
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ FirmwareCedt }));
  std::vector<RecordedLine> Want = { ErrorLine (GetParam ().Why) };
  if (GetParam ().Built) {
    Want.insert (Want.begin (), SameLine);
  }
  EXPECT_EQ (gDebugLines, Want);
  EXPECT_EQ (Machine.OpenEventCount (), 0u);
}

INSTANTIATE_TEST_SUITE_P (Rows, Kept, ::testing::ValuesIn (UnchangedRows));

// The table built but refused by the firmware: the firmware's CEDT is gone
// and nothing took its place; the line names the refusal.
TEST_F (CxlCedtTableTest, InstallRefusedIsAnError)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Acpi.InstallStatus = EFI_OUT_OF_RESOURCES;
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_EQ (Acpi.InstallCalls.size (), 1u);
  EXPECT_TRUE (Acpi.Listed ().empty ());
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ SameLine, ErrorLine ("InstallAcpiTable refused the CEDT built: Out of Resources") }));
}

struct AheadRow {
  const char                          *Name;
  std::function<Bytes (const Bytes &)> Of;  ///< the CEDT ahead, from the one the driver builds
};

std::ostream &
operator<< (std::ostream &Out, const AheadRow &Row)
{
  return Out << Row.Name;
}

const AheadRow AheadRows[] = {
  { "a CEDT of another length", [] (const Bytes &) { return Table ("CEDT", Chbs (99)); } },
  { "a CEDT of our length with other bytes", OtherLastBytes },
};

class Ahead : public CxlCedtTableTest, public ::testing::WithParamInterface<AheadRow> {};

// Another agent's CEDT ahead of ours in the XSDT: the OS would read that
// one, and the driver says so, even when only its bytes differ from ours.
TEST_P (Ahead, AnotherCedtFirstIsAnError)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Acpi.AddUnlisted (GetParam ().Of (Built (FirmwareCedt, KeptSubtables, Windows)));
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_EQ (Acpi.InstallCalls.size (), 1u);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ SameLine, ErrorLine ("the first CEDT an operating system finds is not the one installed") }));
}

INSTANTIATE_TEST_SUITE_P (Rows, Ahead, ::testing::ValuesIn (AheadRows));

// Without the ACPI 2.0 root pointer the check cannot see the table installed.
TEST_F (CxlCedtTableTest, NoRootPointerIsAnError)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Machine.RemoveConfigurationTable (Acpi20Guid);
  Start ();
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_EQ (Acpi.Listed ().size (), 1u);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ SameLine, ErrorLine ("an operating system finds no CEDT: no ACPI 2.0 root pointer in the configuration table") }));
}

// An entry whose event the firmware refuses returns that status, logs it,
// and leaves nothing registered: the group's signal reaches no driver code.
TEST_F (CxlCedtTableTest, RefusedEventFailsTheEntry)
{
  InstallAll ();
  Acpi.Add (FirmwareCedt);
  Machine.FailCreateEvent (1, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (InitializeCxlCedtTable (Machine.ImageHandle (), Machine.SystemTable ()), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (gDebugLines, std::vector<RecordedLine> ({ { kError, "[CXL] ERROR: InitializeCxlCedtTable - ready-to-boot event: Out of Resources\r\n" } }));
  EXPECT_EQ (Machine.OpenEventCount (), 0u);
  ASSERT_EQ (Signal (), EFI_SUCCESS);
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ FirmwareCedt }));
  EXPECT_EQ (gDebugLines.size (), 1u);
}

}  // namespace
