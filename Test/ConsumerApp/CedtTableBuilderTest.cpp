/** @file
  The consumer as the platform's CEDT builder (BuildPlatformCedt) on fake
  firmware: the emulated boot services find the protocols, FakeAcpiTables
  keeps the installed tables with an XSDT and root pointer the walk reads,
  and a fake CxlPlatformProtocol serves the windows. Each case checks the
  exact COM3 lines, the status, what was uninstalled and installed, the
  table an operating system finds first, and that every pool block the
  stage took was given back.
**/
#include "ConsumerAppDoubles.h"
#include "CedtTestTables.h"
#include "FakeAcpiTables.h"
#include "FaultGuard.h"

#include "ConsumerApp.h"

#include <EmuMachine.h>
#include <TestBytes.h>

extern "C" {
#include <Library/UefiBootServicesTableLib.h>
}

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace ConsumerAppDoubles;
using namespace CedtTestTables;
using Bytes = std::vector<uint8_t>;

EFI_GUID SdtGuid   = { 0xeb97088e, 0xcfdf, 0x49c6, { 0xbe, 0x4b, 0xd9, 0x06, 0xa5, 0xb2, 0x0e, 0x86 } };
EFI_GUID TableGuid = { 0xffe06bdd, 0x6107, 0x46a6, { 0x7b, 0xb2, 0x5a, 0x9c, 0x7e, 0xc5, 0x27, 0x5c } };

// QEMU's windows: 4 GiB on bridge 12, then 8 GiB over bridges 12 and 222.
const std::vector<Window> Windows = {
  { 0x110000000ull, 0x100000000ull, 0, 0, 0xF, 0, { 12 } },
  { 0x210000000ull, 0x200000000ull, 1, 5, 0xF, 1, { 12, 222 } },
};

// The firmware's CEDT: CHBS 12, a window of its own, CHBS 222.
const Bytes FirmwareCedt = Table ("CEDT", Cat ({ Chbs (12), Cfmws ({ 0x110000000ull, 0x40000000ull, 0, 0, 0xF, 0, { 12 } }), Chbs (222) }));
const Bytes OtherTable   = Table ("APIC", Bytes (8, 0x11));

Bytes
Expected (const std::vector<Window> &W)
{
  return Built (FirmwareCedt, Cat ({ Chbs (12), Chbs (222) }), W);
}

std::string
CedtLine (std::size_t Cfmws, std::size_t Replaced, EFI_STATUS Uninstall, EFI_STATUS Install, const Bytes &Built, const Bytes &Seen, const void *Address)
{
  return "{\"event\":\"cedt-table\",\"cfmws\":" + std::to_string (Cfmws) + ",\"replaced\":" + std::to_string (Replaced) + ",\"uninstall\":\"" + Hex64 (Uninstall) + "\",\"install\":\"" + Hex64 (Install) +
         "\",\"length\":" + std::to_string (Built.size ()) + ",\"bytes\":\"" + CxlHarness::ToHex (Built) + "\",\"installed\":\"" + CxlHarness::ToHex (Seen) + "\",\"address\":\"" + Hex64 (uint64_t (uintptr_t (Address))) + "\"}\n";
}

std::string
ErrorLine (EFI_STATUS Status, const std::string &Message)
{
  return ConsumerAppDoubles::ErrorLine ("cedt-table", Status, Message);
}


class BuildPlatformCedtTest : public ::testing::Test {
 protected:
  void SetUp () override
  {
    Reset ();
    FakeCxl::Current = &Cxl;
    Cxl.Served       = Windows;
    gBS              = Machine.BootServices ();
    gImageHandle     = Machine.ImageHandle ();
    Machine.InstallProtocol (nullptr, SdtGuid, &Acpi.Sdt);
    Machine.InstallProtocol (nullptr, TableGuid, &Acpi.Table);
    gAcpi20Rsdp  = (VOID *)Acpi.Rsdp ();
    Run.Protocol = &Cxl.Protocol;
  }

  void TearDown () override
  {
    EXPECT_EQ (LivePoolBlocks (), 0u) << "pool the stage did not give back";
    Reset ();
    FakeCxl::Current = nullptr;
    gBS              = nullptr;
    gImageHandle     = nullptr;
  }

  // The stage over the fake firmware. The walk follows the XSDT's addresses
  // anywhere: a wrong step faults, and fails this test alone (EFI_ABORTED).
  EFI_STATUS Build ()
  {
    EFI_STATUS Status = EFI_ABORTED;
    CxlTest::RunCatchingFaults ("the CEDT builder stage", [&] { Status = BuildPlatformCedt (Run); });
    return Status;
  }

  // The CEDTs the XSDT lists, in its order.
  std::vector<Bytes> ListedCedts () const
  {
    std::vector<Bytes> Cedts;
    for (const Bytes &T : Acpi.Listed ()) {
      if (std::memcmp (T.data (), "CEDT", 4) == 0) {
        Cedts.push_back (T);
      }
    }
    return Cedts;
  }

  Emu::EmuMachine Machine;
  FakeAcpiTables  Acpi;
  FakeCxl         Cxl;
  CONSUMER_RUN    Run = {};
};

// A firmware without a CEDT gets none: nothing reported, asked or changed.
TEST_F (BuildPlatformCedtTest, NoFirmwareCedtBuildsNothing)
{
  Acpi.Add (OtherTable);
  EXPECT_EQ (Build (), EFI_SUCCESS);
  EXPECT_EQ (gChannelText[1], "");
  EXPECT_TRUE (Acpi.UninstallCalls.empty ());
  EXPECT_TRUE (Acpi.InstallCalls.empty ());
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ OtherTable }));
}

// The firmware's one CEDT is uninstalled by its key and ours installed once;
// the line carries the table built, the one the walk finds (ours) and its address.
TEST_F (BuildPlatformCedtTest, OneCedtIsReplaced)
{
  Acpi.Add (OtherTable);
  UINTN Key = Acpi.Add (FirmwareCedt);
  EXPECT_EQ (Build (), EFI_SUCCESS) << gChannelText[1];

  const Bytes Built = Expected (Windows);
  EXPECT_EQ (Acpi.UninstallCalls, std::vector<UINTN> ({ Key }));
  EXPECT_EQ (Acpi.InstallCalls, std::vector<Bytes> ({ Built }));
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ OtherTable, Built }));
  ASSERT_EQ (Acpi.ListedAddresses ().size (), 2u);
  EXPECT_EQ (gChannelText[1], CedtLine (2, 1, EFI_SUCCESS, EFI_SUCCESS, Built, Built, Acpi.ListedAddresses ()[1]));
  EXPECT_EQ (gChannelText[0], gChannelText[1]);
}

// Two firmware CEDTs both go (the second one is the one an OS read first
// once only the first went); ours is then the only and first CEDT.
TEST_F (BuildPlatformCedtTest, TwoCedtsAreBothReplaced)
{
  const Bytes Second = Table ("CEDT", Chbs (7));
  UINTN       First  = Acpi.Add (FirmwareCedt);
  Acpi.Add (OtherTable);
  UINTN Next = Acpi.Add (Second);
  EXPECT_EQ (Build (), EFI_SUCCESS) << gChannelText[1];

  const Bytes Built = Expected (Windows);
  EXPECT_EQ (Acpi.UninstallCalls, std::vector<UINTN> ({ First, Next }));
  EXPECT_EQ (Acpi.InstallCalls.size (), 1u);
  EXPECT_EQ (ListedCedts (), std::vector<Bytes> ({ Built }));
  ASSERT_EQ (Acpi.ListedAddresses ().size (), 2u);
  EXPECT_EQ (gChannelText[1], CedtLine (2, 2, EFI_SUCCESS, EFI_SUCCESS, Built, Built, Acpi.ListedAddresses ()[1]));
}

// Without the protocol the table keeps the firmware's CHBS and no CFMWS.
TEST_F (BuildPlatformCedtTest, NoProtocolMakesATableWithoutWindows)
{
  Run.Protocol = nullptr;
  Acpi.Add (FirmwareCedt);
  EXPECT_EQ (Build (), EFI_SUCCESS) << gChannelText[1];
  const Bytes Built = Expected ({});
  ASSERT_EQ (Acpi.ListedAddresses ().size (), 1u);
  EXPECT_EQ (gChannelText[1], CedtLine (0, 1, EFI_SUCCESS, EFI_SUCCESS, Built, Built, Acpi.ListedAddresses ()[0]));
}

struct KeptRow {
  const char                     *Name;
  std::function<void (FakeCxl &)> Change;
  EFI_STATUS                      Status;
  const char                     *Message;
};

std::ostream &
operator<< (std::ostream &Out, const KeptRow &Row)
{
  return Out << Row.Name;
}

const KeptRow KeptRows[] = {
  // 2 ways over 3 targets: the OS would expect 44 bytes and find 48.
  { "ways 1 over 3 targets", [] (FakeCxl &C) { C.Served[1].Targets = { 12, 222, 7 }; }, EFI_UNSUPPORTED, "window 1: encoded interleave ways 1 do not name its 3 targets" },
  { "ways 0 over 2 targets", [] (FakeCxl &C) { C.Served[0].Targets= { 12, 222 }; }, EFI_UNSUPPORTED, "window 0: encoded interleave ways 0 do not name its 2 targets" },
  // Reserved ways name no count, not even that of a window without target.
  { "reserved ways 5 over no target", [] (FakeCxl &C) { C.Served[0].Ways = 5; C.Served[0].Targets = {}; }, EFI_UNSUPPORTED, "window 0: encoded interleave ways 5 do not name its 0 targets" },
  { "GetCfmwsData fails", [] (FakeCxl &C) { C.FailIndex= 1; }, EFI_DEVICE_ERROR, "window 1: no record of 32..96 bytes from GetCfmwsData" },
  // The size asked for is right, the one the fetch answers is not.
  { "a fetch answering 30 bytes", [] (FakeCxl &C) { C.FetchSize= 30; }, EFI_DEVICE_ERROR, "window 0: no record of 32..96 bytes from GetCfmwsData" },
  { "a fetch answering 100 bytes", [] (FakeCxl &C) { C.FetchSize= 100; }, EFI_DEVICE_ERROR, "window 0: no record of 32..96 bytes from GetCfmwsData" },
  { "a record of 17 targets", [] (FakeCxl &C) { C.Served[1].Targets.assign (17, 12); }, EFI_DEVICE_ERROR, "window 1: no record of 32..96 bytes from GetCfmwsData" },
};

class KeptFirmwareCedt : public BuildPlatformCedtTest, public ::testing::WithParamInterface<KeptRow> {};

// A window the table cannot carry ends the stage with one error line: the
// firmware's CEDT stays, nothing is uninstalled or installed.
TEST_P (KeptFirmwareCedt, OneErrorLineAndNothingReplaced)
{
  Acpi.Add (FirmwareCedt);
  GetParam ().Change (Cxl);
  EXPECT_EQ (Build (), GetParam ().Status);
  EXPECT_EQ (gChannelText[1], ErrorLine (GetParam ().Status, GetParam ().Message));
  EXPECT_TRUE (Acpi.UninstallCalls.empty ());
  EXPECT_TRUE (Acpi.InstallCalls.empty ());
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ FirmwareCedt }));
}

INSTANTIATE_TEST_SUITE_P (Rows, KeptFirmwareCedt, ::testing::ValuesIn (KeptRows));

constexpr int kNone     = -2;  // the walk finds no CEDT
constexpr int kUnlisted = -1;  // it finds the CEDT the SDT protocol does not list
constexpr int kOurs     = -3;  // it finds the table built

struct RefusedRow {
  const char                            *Name;
  std::function<void (FakeAcpiTables &)> Arrange;
  std::size_t                            FirmwareCedts;  ///< CEDTs the firmware installed
  std::size_t                            Uninstalls;     ///< UninstallAcpiTable calls
  std::size_t                            Installs;       ///< InstallAcpiTable calls
  std::size_t                            Replaced;
  EFI_STATUS                             Uninstall, Install, Status;
  int                                    Seen;  ///< firmware CEDT index, kOurs, kUnlisted or kNone
  const char                            *Message;
};

std::ostream &
operator<< (std::ostream &Out, const RefusedRow &Row)
{
  return Out << Row.Name;
}

const EFI_STATUS NotStarted = EFI_NOT_STARTED;

const RefusedRow RefusedRows[] = {
  { "the only uninstall refused", [] (FakeAcpiTables &A) { A.FailUninstallAt = 1; A.UninstallStatus = EFI_ACCESS_DENIED; }, 1, 1, 0, 0, EFI_ACCESS_DENIED, NotStarted, EFI_ACCESS_DENIED, 0,
    "UninstallAcpiTable refused the firmware's CEDT 1 of 1; ours was not installed" },
  { "the second of two uninstalls refused", [] (FakeAcpiTables &A) { A.FailUninstallAt = 2; A.UninstallStatus = EFI_ACCESS_DENIED; }, 2, 2, 0, 1, EFI_ACCESS_DENIED, NotStarted, EFI_ACCESS_DENIED, 1,
    "UninstallAcpiTable refused the firmware's CEDT 2 of 2; ours was not installed" },
  { "the install refused", [] (FakeAcpiTables &A) { A.InstallStatus = EFI_OUT_OF_RESOURCES; }, 1, 1, 1, 1, EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES, kNone,
    "InstallAcpiTable refused the CEDT built" },
  { "17 firmware CEDTs", [] (FakeAcpiTables &) {}, 17, 0, 0, 0, EFI_OUT_OF_RESOURCES, NotStarted, EFI_OUT_OF_RESOURCES, 0,
    "the firmware lists more than 16 CEDTs; none was replaced" },
  { "16 firmware CEDTs", [] (FakeAcpiTables &) {}, 16, 16, 1, 16, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS, kOurs, nullptr },
  // Another agent's CEDT ahead of all in the XSDT: installing ours is no replacement.
  { "a CEDT the SDT protocol does not list", [] (FakeAcpiTables &A) { A.AddUnlisted (Table ("CEDT", Chbs (99))); }, 1, 1, 1, 1, EFI_SUCCESS, EFI_SUCCESS, EFI_ABORTED, kUnlisted,
    "the first CEDT an operating system finds is not the one installed" },
  // Of the very length of the table built (on the first firmware CEDT), only its last bytes other.
  { "an unlisted CEDT of our length with other bytes", [] (FakeAcpiTables &A) { A.AddUnlisted (OtherLastBytes (Built (Table ("CEDT", Chbs (100)), Chbs (100), Windows))); }, 1, 1, 1, 1, EFI_SUCCESS, EFI_SUCCESS,
    EFI_ABORTED, kUnlisted, "the first CEDT an operating system finds is not the one installed" },
};

class Replacement : public BuildPlatformCedtTest, public ::testing::WithParamInterface<RefusedRow> {};

// The cedt-table line tells the statuses, the CEDT the walk finds and its
// address; a replacement the firmware refuses, or one an OS would not see,
// adds an error line and fails the stage. 16 CEDTs are the most replaced.
TEST_P (Replacement, LineThenAnyErrorLine)
{
  const RefusedRow  &Row = GetParam ();
  std::vector<Bytes> Firmware;
  for (std::size_t I = 0; I < Row.FirmwareCedts; I++) {
    Firmware.push_back (Table ("CEDT", Chbs (uint32_t (100 + I))));
    Acpi.Add (Firmware.back ());
  }
  Row.Arrange (Acpi);
  // Where each firmware CEDT lies, before any goes.
  std::vector<const void *> At         = Acpi.ListedAddresses ();
  const void               *UnlistedAt = (Row.Seen == kUnlisted) ? At[0] : nullptr;
  const Bytes               Unlisted   = (Row.Seen == kUnlisted) ? Acpi.Listed ()[0] : Bytes ();
  if (Row.Seen == kUnlisted) {
    At.erase (At.begin ());
  }

  EXPECT_EQ (Build (), Row.Status);
  EXPECT_EQ (Acpi.UninstallCalls.size (), Row.Uninstalls);
  EXPECT_EQ (Acpi.InstallCalls.size (), Row.Installs);

  // The table is built on the first CEDT the SDT protocol lists.
  const Bytes Want = Built (Firmware[0], Chbs (100), Windows);
  Bytes       Seen;
  const void *Address = nullptr;
  if (Row.Seen >= 0) {
    Seen    = Firmware[Row.Seen];
    Address = At[Row.Seen];
  } else if (Row.Seen == kUnlisted) {
    Seen    = Unlisted;
    Address = UnlistedAt;
  } else if (Row.Seen == kOurs) {
    ASSERT_FALSE (Acpi.ListedAddresses ().empty ());
    Seen    = Want;
    Address = Acpi.ListedAddresses ().back ();
  }
  std::string Lines = CedtLine (2, Row.Replaced, Row.Uninstall, Row.Install, Want, Seen, Address);
  if (Row.Message != nullptr) {
    Lines += ErrorLine (Row.Status, Row.Message);
  }
  EXPECT_EQ (gChannelText[1], Lines);
}

INSTANTIATE_TEST_SUITE_P (Rows, Replacement, ::testing::ValuesIn (RefusedRows));

// Without the ACPI 2.0 root pointer an OS finds no CEDT: the stage says why.
TEST_F (BuildPlatformCedtTest, NoRootPointerFailsTheStage)
{
  Acpi.Add (FirmwareCedt);
  gAcpi20Rsdp = nullptr;
  EXPECT_EQ (Build (), EFI_NOT_FOUND);
  const Bytes Built = Expected (Windows);
  EXPECT_EQ (gChannelText[1], CedtLine (2, 1, EFI_SUCCESS, EFI_SUCCESS, Built, {}, nullptr) + ErrorLine (EFI_NOT_FOUND, "an operating system finds no CEDT: no ACPI 2.0 root pointer in the configuration table"));
  EXPECT_EQ (ListedCedts (), std::vector<Bytes> ({ Built }));
}

// A firmware with a CEDT but no table protocol keeps its table.
TEST_F (BuildPlatformCedtTest, NoTableProtocolKeepsTheFirmwaresTable)
{
  Acpi.Add (FirmwareCedt);
  EFI_HANDLE Handle = Machine.HandlesWith (TableGuid).at (0);
  ASSERT_EQ (gBS->UninstallProtocolInterface (Handle, &TableGuid, &Acpi.Table), EFI_SUCCESS);
  EXPECT_EQ (Build (), EFI_NOT_FOUND);
  EXPECT_EQ (gChannelText[1], ErrorLine (EFI_NOT_FOUND, "the firmware has a CEDT but no ACPI table protocol to replace it with"));
  EXPECT_EQ (Acpi.Listed (), std::vector<Bytes> ({ FirmwareCedt }));
}

}  // namespace
