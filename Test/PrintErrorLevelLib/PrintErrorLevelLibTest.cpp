// Host tests of the print-level library as the image builds it (override 0,
// fallback 0): where the level comes from, the CMOS port traffic, and the
// Debug Mask protocol on the image handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PrintErrorLevelTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"
extern "C" {
#include <Library/DebugLib.h>
}

namespace PrintLevelTest {
namespace {

// What the library holds before anything runs, taken as the image loads.
const UINT32            kLevelAtLoad       = mPrintErrorLevel;
const EFI_SYSTEM_TABLE *kSystemTableAtLoad = mPrintErrorLevelSystemTable;
const UINT32            kAnswerAtLoad      = GetDebugPrintErrorLevel ();

constexpr uint8_t  kCmosBytes[4] = { 0x40, 0x00, 0x00, 0x80 };
constexpr uint32_t kCmosLevel    = 0x80000040;
constexpr uint64_t kNoLevel      = PRINT_ERROR_LEVEL_HOB_NO_LEVEL;

const EFI_GUID kOtherGuid = { 0x0f3e1a52, 0x6b7c, 0x4d21, { 0x9e, 0x84, 0x35, 0xc2, 0x7a, 0x10, 0xbd, 0x66 } };

// gEfiGenericVariableGuid with its last byte changed.
EFI_GUID
NearGenericVariableGuid ()
{
  EFI_GUID Guid = gEfiGenericVariableGuid;

  Guid.Data4[7] ^= 0x01;
  return Guid;
}

std::vector<uint8_t>
GenericVariableHob (uint32_t Level)
{
  return Emu::HobListBuilder ().AddGuidHob (gEfiGenericVariableGuid, Le (Level, 4)).Build (false);
}

std::vector<uint8_t>
PrintLevelHob (uint64_t Value)
{
  return Emu::HobListBuilder ().AddGuidHob (gPrintErrorLevelHobGuid, Le (Value, 8)).Build (false);
}

std::vector<uint8_t>
EndHob ()
{
  return Header (EFI_HOB_TYPE_END_OF_HOB_LIST, 8);
}

// A 16-byte GUID HOB holding the first half of the generic-variable name,
// followed by a HOB whose header is the second half: read as 24 bytes it
// would match and yield 0xBAD00001. The following HOB is 0x3EF3 bytes long,
// so the walk then lands on a genuine generic-variable HOB.
std::vector<uint8_t>
ShortGuidHobThatWouldMatch ()
{
  const std::vector<uint8_t> Name = GuidBytes (gEfiGenericVariableGuid);
  std::vector<uint8_t>       Follower (0x3EF3, 0);

  std::copy (Name.begin () + 8, Name.end (), Follower.begin ());
  const std::vector<uint8_t> Bait = Le (0xBAD00001, 4);
  std::copy (Bait.begin (), Bait.end (), Follower.begin () + 8);

  return Cat ({ Header (EFI_HOB_TYPE_GUID_EXTENSION, 16),
                std::vector<uint8_t> (Name.begin (), Name.begin () + 8),
                Follower,
                GenericVariableHob (0x600D),
                EndHob () });
}

struct HobScenario {
  const char          *Name;
  std::vector<uint8_t> List;
  bool                 FromCmos;
  uint32_t             Level;        // when not from CMOS
  size_t               PhitEnd = 0;  // when not 0: the end the list's PHIT HOB records, as an offset
};

std::vector<uint8_t>
Phit ()
{
  return Emu::HobListBuilder ().AddHandoff ().Build (false);
}

std::vector<HobScenario>
HobScenarios ()
{
  return {
    { "PrintLevelHobBeforeGenericVariable",
      Cat ({ PrintLevelHob (0x7FFFFFFF00000042ULL), GenericVariableHob (0x11), EndHob () }), false, 0x00000042 },
    { "GenericVariableBeforePrintLevelHob",
      Cat ({ GenericVariableHob (0x11), PrintLevelHob (0x42), EndHob () }), false, 0x11 },
    { "RejectedThenClearPrintLevelThenGenericVariable",
      Cat ({ PrintLevelHob (kNoLevel | 0x99), PrintLevelHob (0x42), GenericVariableHob (0x11), EndHob () }), false, 0x11 },
    { "RejectedThenClearPrintLevelOnly",
      Cat ({ PrintLevelHob (kNoLevel | 0x99), PrintLevelHob (0x42), EndHob () }), true, 0 },
    { "GenericVariableOfZero",
      Cat ({ GenericVariableHob (0), PrintLevelHob (0x42), EndHob () }), false, 0 },
    { "HandoffAndResourceHobsPassedOver",
      Emu::HobListBuilder ().AddHandoff ().AddHob (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 48).AddHob (EFI_HOB_TYPE_MEMORY_ALLOCATION, 48).AddGuidHob (gEfiGenericVariableGuid, Le (0x11, 4)).Build (), false, 0x11 },
    { "NonGuidHobCarryingNameBytesPassedOver",
      Cat ({ Header (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 32), GuidBytes (gEfiGenericVariableGuid), Le (0xBAD, 8),
             GenericVariableHob (0x11), EndHob () }),
      false, 0x11 },
    { "NameDifferingInLastBytePassedOver",
      Cat ({ Emu::HobListBuilder ().AddGuidHob (NearGenericVariableGuid (), Le (0xBAD, 4)).Build (false),
             GenericVariableHob (0x11), EndHob () }),
      false, 0x11 },
    { "NoPrintLevelHob",
      Emu::HobListBuilder ().AddHandoff ().AddGuidHob (kOtherGuid, Le (0x11, 4)).Build (), true, 0 },
    { "EmptyList", EndHob (), true, 0 },
    { "HobAfterEndIgnored", Cat ({ EndHob (), GenericVariableHob (0x11), EndHob () }), true, 0 },
    { "ZeroLengthHobEndsWalk",
      Cat ({ Emu::HobListBuilder ().AddHandoff ().Build (false), Header (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 0),
             GenericVariableHob (0x11), EndHob () }),
      true, 0 },
    { "ZeroLengthGuidHobEndsWalk",
      Cat ({ Header (EFI_HOB_TYPE_GUID_EXTENSION, 0), GuidBytes (gEfiGenericVariableGuid), Le (0x11, 8), EndHob () }), true, 0 },
    // Four bytes in all, so a walk stepping by that length lands on the
    // generic-variable HOB.
    { "LengthShorterThanHeaderEndsWalk",
      Cat ({ Le (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 2), Le (4, 2), GenericVariableHob (0x11), EndHob () }), true, 0 },
    { "GuidHobShorterThanNameNeverMatches", ShortGuidHobThatWouldMatch (), false, 0x600D },
    { "GenericVariableWithoutDataPassedOver",
      Cat ({ ExactGuidHob (gEfiGenericVariableGuid, {}), ExactGuidHob (gEfiGenericVariableGuid, Le (0x11, 4)), EndHob () }),
      false, 0x11 },
    { "GenericVariableWithTwoDataBytesPassedOver",
      Cat ({ ExactGuidHob (gEfiGenericVariableGuid, { 0xAA, 0xBB }), PrintLevelHob (0x42), EndHob () }), false, 0x42 },
    { "GenericVariableOfExactlyFourBytes",
      Cat ({ ExactGuidHob (gEfiGenericVariableGuid, Le (0xCAFE, 4)), EndHob () }), false, 0xCAFE },
    { "ShortPrintLevelHobPassedOverNotRejected",
      Cat ({ ExactGuidHob (gPrintErrorLevelHobGuid, Le (0x55, 4)), PrintLevelHob (0x42), EndHob () }), false, 0x42 },
    { "ShortPrintLevelHobDoesNotHideGenericVariable",
      Cat ({ ExactGuidHob (gPrintErrorLevelHobGuid, { 0, 0, 0, 0, 0, 0, 0x80 }), GenericVariableHob (0x11), EndHob () }),
      false, 0x11 },
    { "HobBeforePhitEndFound",
      Cat ({ Phit (), GenericVariableHob (0x11), EndHob () }), false, 0x11, 56 + 32 },
    { "LengthPastPhitEndEndsWalk",
      Cat ({ Phit (), Header (EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, 16), EndHob (), GenericVariableHob (0x11), EndHob () }),
      true, 0, 56 + 8 },
    { "HobRunningPastPhitEndNeverMatches",
      Cat ({ Phit (), GenericVariableHob (0x11) }), true, 0, 56 + 24 },
    { "ListWithoutEndHobEndsAtPhitEnd",
      Cat ({ Phit (), ExactGuidHob (kOtherGuid, Le (0x11, 8)) }), true, 0, 56 + 32 },
  };
}

void
PrintTo (const HobScenario &Scenario, std::ostream *Out)
{
  *Out << Scenario.Name;
}

class HobSource : public PrintErrorLevelTest, public ::testing::WithParamInterface<HobScenario> {};

// The first usable print-level HOB in list order gives the level, and CMOS is
// read (index 0x7A..0x7D, each index write followed by a data read) only when
// the walk finds none.
TEST_P (HobSource, SettlesLevelFromFirstUsableHobOrCmos)
{
  const HobScenario &Scenario = GetParam ();

  SetCmosLevelBytes (kCmosBytes);
  uint8_t *List = Machine.InstallHobList (Scenario.List);
  if (Scenario.PhitEnd != 0) {
    const uint64_t End = (uint64_t)(uintptr_t)(List + Scenario.PhitEnd);
    std::memcpy (List + OFFSET_OF (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList), &End, sizeof (End));
  }

  EXPECT_EQ (Construct (), EFI_SUCCESS);

  const uint32_t Expected = Scenario.FromCmos ? kCmosLevel : Scenario.Level;
  EXPECT_EQ (mPrintErrorLevel, Expected);
  EXPECT_EQ (GetDebugPrintErrorLevel (), Expected);
  EXPECT_EQ (Machine.PortLog (), Scenario.FromCmos ? CmosLevelRead (kCmosBytes) : std::vector<Emu::PortAccess>{});
}

INSTANTIATE_TEST_SUITE_P (
  Walk,
  HobSource,
  ::testing::ValuesIn (HobScenarios ()),
  [] (const ::testing::TestParamInfo<HobScenario> &Info) { return std::string (Info.param.Name); }
);

//
// The configuration table decides whether a HOB list is read at all.
//
uint8_t mUnrelatedTable[16];

struct ConfigScenario {
  const char                             *Name;
  std::function<void (Emu::EmuMachine &)> Arrange;
  bool                                    FromCmos;
  uint32_t                                Level;
};

std::vector<ConfigScenario>
ConfigScenarios ()
{
  return {
    { "EmptyTableFallbackWithoutValidBit", [] (Emu::EmuMachine &) {}, true, 0 },
    { "EntriesWithoutHobList",
      [] (Emu::EmuMachine &M) { M.SetConfigurationTable (kOtherGuid, mUnrelatedTable); M.InstallDxeServicesTable (); }, true, 0 },
    { "HobListAfterOtherEntries",
      [] (Emu::EmuMachine &M) {
        M.SetConfigurationTable (kOtherGuid, mUnrelatedTable);
        M.InstallDxeServicesTable ();
        M.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
      },
      false, 0x11 },
    { "EntryNamedAlmostLikeHobList",
      [] (Emu::EmuMachine &M) {
        uint8_t *List = M.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
        EFI_GUID Near = gEfiHobListGuid;
        Near.Data4[7] ^= 0x01;
        M.RemoveConfigurationTable (gEfiHobListGuid);
        M.SetConfigurationTable (Near, List);
      },
      true, 0 },
    { "HobListEntryWithoutTable",
      [] (Emu::EmuMachine &M) { M.SetConfigurationTable (gEfiHobListGuid, nullptr); }, true, 0 },
  };
}

void
PrintTo (const ConfigScenario &Scenario, std::ostream *Out)
{
  *Out << Scenario.Name;
}

class ConfigurationTableSource : public PrintErrorLevelTest, public ::testing::WithParamInterface<ConfigScenario> {};

// Only an entry named exactly like the HOB list leads to a HOB walk; an empty
// table consults the fallback (whose valid bit this build leaves clear), and
// otherwise the level comes from CMOS.
TEST_P (ConfigurationTableSource, FindsHobListOnlyThroughItsEntry)
{
  const ConfigScenario &Scenario = GetParam ();

  SetCmosLevelBytes (kCmosBytes);
  Scenario.Arrange (Machine);

  EXPECT_EQ (Construct (), EFI_SUCCESS);

  const uint32_t Expected = Scenario.FromCmos ? kCmosLevel : Scenario.Level;
  EXPECT_EQ (GetDebugPrintErrorLevel (), Expected);
  EXPECT_EQ (Machine.PortLog (), Scenario.FromCmos ? CmosLevelRead (kCmosBytes) : std::vector<Emu::PortAccess>{});
}

INSTANTIATE_TEST_SUITE_P (
  Lookup,
  ConfigurationTableSource,
  ::testing::ValuesIn (ConfigScenarios ()),
  [] (const ::testing::TestParamInfo<ConfigScenario> &Info) { return std::string (Info.param.Name); }
);

//
// CMOS holds the level least significant byte first, unchecked.
//
struct CmosScenario {
  const char *Name;
  uint8_t     Bytes[4];
  uint32_t    Level;
};

const CmosScenario kCmosScenarios[] = {
  { "ErrorAndInfo", { 0x40, 0x00, 0x00, 0x80 }, 0x80000040 },
  { "ByteOrder", { 0x01, 0x02, 0x03, 0x04 }, 0x04030201 },
  { "AllClear", { 0x00, 0x00, 0x00, 0x00 }, 0x00000000 },
  { "AllSet", { 0xFF, 0xFF, 0xFF, 0xFF }, 0xFFFFFFFF },
};

void
PrintTo (const CmosScenario &Scenario, std::ostream *Out)
{
  *Out << Scenario.Name;
}

class CmosSource : public PrintErrorLevelTest, public ::testing::WithParamInterface<CmosScenario> {};

// The four bytes at 0x7A..0x7D are read in order through ports 0x70/0x71 and
// assembled least significant first; the neighbouring bytes play no part.
TEST_P (CmosSource, AssemblesLevelFromFourBytes)
{
  const CmosScenario &Scenario = GetParam ();

  SetCmosLevelBytes (Scenario.Bytes);
  Machine.CmosDevice ().Bytes[kCmosLevelAt - 1] = 0xEE;
  Machine.CmosDevice ().Bytes[kCmosLevelAt + 4] = 0xEE;

  EXPECT_EQ (ReadCmosPrintErrorLevel (), Scenario.Level);
  EXPECT_EQ (Machine.PortLog (), CmosLevelRead (Scenario.Bytes));
}

INSTANTIATE_TEST_SUITE_P (
  Bytes,
  CmosSource,
  ::testing::ValuesIn (kCmosScenarios),
  [] (const ::testing::TestParamInfo<CmosScenario> &Info) { return std::string (Info.param.Name); }
);

//
// Lifecycle and the Debug Mask protocol.
//

// At load the level is 0, no system table is recorded, and the answer is the
// build's override (0 here).
TEST (PrintErrorLevelLoad, StartsClearAndAnswersOverride)
{
  EXPECT_EQ (kLevelAtLoad, 0u);
  EXPECT_EQ (kSystemTableAtLoad, nullptr);
  EXPECT_EQ (kAnswerAtLoad, 0u);
}

// Before the constructor runs the answer is the override, not whatever the
// level variable holds; afterwards it is the settled level.
TEST_F (PrintErrorLevelTest, AnswersOverrideUntilConstructorHasRun)
{
  SetCmosLevelBytes (kCmosBytes);
  mPrintErrorLevel = 0x12345678;
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0u);

  EXPECT_EQ (Construct (), EFI_SUCCESS);
  EXPECT_EQ (mPrintErrorLevelSystemTable, Machine.SystemTable ());
  EXPECT_EQ (GetDebugPrintErrorLevel (), kCmosLevel);
}

// Once settled the level is not read again: later CMOS changes leave it be
// and asking for it touches no port.
TEST_F (PrintErrorLevelTest, ReadsNoSourceAfterConstructor)
{
  SetCmosLevelBytes (kCmosBytes);
  ASSERT_EQ (Construct (), EFI_SUCCESS);
  Machine.ClearPortLog ();

  const uint8_t Changed[4] = { 0x01, 0x00, 0x00, 0x00 };
  SetCmosLevelBytes (Changed);

  EXPECT_EQ (GetDebugPrintErrorLevel (), kCmosLevel);
  EXPECT_TRUE (Machine.PortLog ().empty ());
}

// The constructor installs this module's Debug Mask interface on the image's
// own handle through the system table's boot services, creating no handle.
TEST_F (PrintErrorLevelTest, InstallsDebugMaskOnImageHandle)
{
  const size_t HandlesBefore = Machine.HandleCount ();
  const size_t OnImageBefore = Machine.ProtocolCount (Machine.ImageHandle ());

  Machine.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
  EXPECT_EQ (Construct (), EFI_SUCCESS);

  EXPECT_EQ (Machine.HandlesWith (gEfiDebugMaskProtocolGuid), std::vector<EFI_HANDLE>{ Machine.ImageHandle () });
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), &mDebugMaskInterface);
  EXPECT_EQ (Machine.ProtocolCount (Machine.ImageHandle ()), OnImageBefore + 1);
  EXPECT_EQ (Machine.HandleCount (), HandlesBefore);
  ASSERT_EQ (Machine.Calls ().size (), 1u);
  EXPECT_EQ (Machine.Calls ()[0].Name, "InstallMultipleProtocolInterfaces");
  EXPECT_EQ (Machine.Calls ()[0].Status, EFI_SUCCESS);

  EXPECT_EQ (mDebugMaskInterface.Revision, 0x00010000);
}

// Another component reading and changing the level through the installed
// interface: the new value keeps bits 0..31 only and reads back
// zero-extended, and it is what the print path sees next.
TEST_F (PrintErrorLevelTest, DebugMaskReadsAndChangesLevel)
{
  Machine.InstallHobList (Cat ({ GenericVariableHob (0x80000042), EndHob () }));
  ASSERT_EQ (Construct (), EFI_SUCCESS);

  auto *Mask = static_cast<EFI_DEBUG_MASK_PROTOCOL *> (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid));
  ASSERT_NE (Mask, nullptr);

  UINTN Current = 0xDEADBEEFDEADBEEFULL;
  EXPECT_EQ (Mask->GetDebugMask (Mask, &Current), EFI_SUCCESS);
  EXPECT_EQ (Current, 0x80000042u);

  EXPECT_EQ (Mask->SetDebugMask (Mask, 0xABCD000000400040ULL), EFI_SUCCESS);
  EXPECT_EQ (Mask->GetDebugMask (Mask, &Current), EFI_SUCCESS);
  EXPECT_EQ (Current, 0x00400040u);
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x00400040u);
  EXPECT_TRUE (Machine.PortLog ().empty ());
}

// A level set through the Debug Mask protocol decides the module's very next
// DEBUG lines on the serial output.
TEST_F (PrintErrorLevelTest, DebugMaskChangeGovernsNextDebugLine)
{
  // UARTs left with FIFOs on by earlier firmware, so output needs no set-up.
  Machine.Com1 ().Fcr = 0x01;
  Machine.Com2 ().Fcr = 0x01;
  SetCmosLevelBytes (kCmosBytes);
  ASSERT_EQ (Construct (), EFI_SUCCESS);

  DEBUG ((DEBUG_INFO, "info before\r\n"));
  EXPECT_EQ (mDebugMaskInterface.SetDebugMask (&mDebugMaskInterface, DEBUG_WARN), EFI_SUCCESS);
  DEBUG ((DEBUG_INFO, "info after\r\n"));
  DEBUG ((DEBUG_WARN, "warn after\r\n"));

  EXPECT_EQ (Machine.Com1 ().Transmitted, "info before\r\nwarn after\r\n");
}

// Asking for the level with no place to put it is refused and changes nothing.
TEST_F (PrintErrorLevelTest, DebugMaskRejectsNullDestination)
{
  Machine.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
  ASSERT_EQ (Construct (), EFI_SUCCESS);

  EXPECT_EQ (mDebugMaskInterface.GetDebugMask (&mDebugMaskInterface, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x11u);
}

// A failed installation is the constructor's status, yet the level is
// settled all the same and no handle carries the protocol.
TEST_F (PrintErrorLevelTest, FailedInstallStillSettlesLevel)
{
  Machine.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);

  EXPECT_EQ (Construct (), EFI_OUT_OF_RESOURCES);

  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x11u);
  EXPECT_TRUE (Machine.HandlesWith (gEfiDebugMaskProtocolGuid).empty ());
}

// After a failed driver initialization the destructor takes the protocol off
// the image handle, leaves the handle's other protocols, and keeps the level.
TEST_F (PrintErrorLevelTest, DestructorRemovesDebugMask)
{
  Machine.InstallHobList (Cat ({ GenericVariableHob (0x11), EndHob () }));
  const size_t OnImageBefore = Machine.ProtocolCount (Machine.ImageHandle ());
  ASSERT_EQ (Construct (), EFI_SUCCESS);

  EXPECT_EQ (PrintErrorLevelLibDestructor (Machine.ImageHandle (), Machine.SystemTable ()), EFI_SUCCESS);

  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), nullptr);
  EXPECT_TRUE (Machine.HandlesWith (gEfiDebugMaskProtocolGuid).empty ());
  EXPECT_EQ (Machine.ProtocolCount (Machine.ImageHandle ()), OnImageBefore);
  EXPECT_EQ (Machine.Calls ().back ().Name, "UninstallMultipleProtocolInterfaces");
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x11u);
}

// When there is nothing to remove (the installation had failed) the
// destructor returns the removal's error status.
TEST_F (PrintErrorLevelTest, DestructorReturnsRemovalFailure)
{
  Machine.FailInstall (1, EFI_OUT_OF_RESOURCES);
  SetCmosLevelBytes (kCmosBytes);
  ASSERT_EQ (Construct (), EFI_OUT_OF_RESOURCES);

  const EFI_STATUS Status = PrintErrorLevelLibDestructor (Machine.ImageHandle (), Machine.SystemTable ());

  EXPECT_TRUE (EFI_ERROR (Status));
  EXPECT_EQ (Machine.Calls ().back ().Name, "UninstallMultipleProtocolInterfaces");
  EXPECT_EQ (Machine.Calls ().back ().Status, Status);
}

}  // namespace
}  // namespace PrintLevelTest
