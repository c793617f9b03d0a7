// Host tests of the print-level library in a build whose fallback carries a
// level (0xC0DE000080000044: bit 63 set, bits 32..62 not 0) and whose
// override is 0: the fallback counts only when the configuration table is
// empty. Its module settings are AutoGenPcd.cpp built with FallbackSettings.h
// (SETTINGS in CMakeLists.txt) in place of the image's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "PrintErrorLevelTestSupport.h"
#include "ModuleGlobals.h"

namespace PrintLevelTest {
namespace {

const UINT32 kAnswerAtLoad = GetDebugPrintErrorLevel ();

constexpr uint32_t kFallbackLevel = 0x80000044;
constexpr uint8_t  kCmosBytes[4]  = { 0x02, 0x00, 0x40, 0x00 };
constexpr uint32_t kCmosLevel     = 0x00400002;

const EFI_GUID kOtherGuid = { 0x0f3e1a52, 0x6b7c, 0x4d21, { 0x9e, 0x84, 0x35, 0xc2, 0x7a, 0x10, 0xbd, 0x66 } };
uint8_t        mUnrelatedTable[16];

enum class From { Fallback,
                  Cmos,
                  Hob };

struct FallbackScenario {
  const char                             *Name;
  std::function<void (Emu::EmuMachine &)> Arrange;
  From                                    Source;
  uint32_t                                HobLevel;
};

void
PrintTo (const FallbackScenario &Scenario, std::ostream *Out)
{
  *Out << Scenario.Name;
}

const FallbackScenario kScenarios[] = {
  { "EmptyConfigurationTable", [] (Emu::EmuMachine &) {}, From::Fallback, 0 },
  { "EntriesWithoutHobList",
    [] (Emu::EmuMachine &M) { M.SetConfigurationTable (kOtherGuid, mUnrelatedTable); }, From::Cmos, 0 },
  { "HobListWithoutPrintLevelHob",
    [] (Emu::EmuMachine &M) { M.InstallHobList (Emu::HobListBuilder ().AddHandoff ().Build ()); }, From::Cmos, 0 },
  { "HobListWithOnlyRejectedPrintLevelHob",
    [] (Emu::EmuMachine &M) {
      M.InstallHobList (Emu::HobListBuilder ().AddGuidHob (gPrintErrorLevelHobGuid, Le (PRINT_ERROR_LEVEL_HOB_NO_LEVEL | 0x44, 8)).Build ());
    },
    From::Cmos, 0 },
  { "HobListWithGenericVariable",
    [] (Emu::EmuMachine &M) {
      M.InstallHobList (Emu::HobListBuilder ().AddGuidHob (gEfiGenericVariableGuid, Le (0x11, 4)).Build ());
    },
    From::Hob, 0x11 },
};

class FallbackSource : public PrintErrorLevelTest, public ::testing::WithParamInterface<FallbackScenario> {};

// Only an empty configuration table makes the fallback's bits 0..31 the
// level (without touching a port); with any entry the HOB list or CMOS
// decides and the fallback plays no part.
TEST_P (FallbackSource, FallbackOnlyWithEmptyConfigurationTable)
{
  const FallbackScenario &Scenario = GetParam ();

  SetCmosLevelBytes (kCmosBytes);
  Scenario.Arrange (Machine);

  EXPECT_EQ (Construct (), EFI_SUCCESS);

  uint32_t                     Expected = Scenario.HobLevel;
  std::vector<Emu::PortAccess> Ports;
  if (Scenario.Source == From::Fallback) {
    Expected = kFallbackLevel;
  } else if (Scenario.Source == From::Cmos) {
    Expected = kCmosLevel;
    Ports    = CmosLevelRead (kCmosBytes);
  }

  EXPECT_EQ (GetDebugPrintErrorLevel (), Expected);
  EXPECT_EQ (Machine.PortLog (), Ports);
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), &mDebugMaskInterface);
}

INSTANTIATE_TEST_SUITE_P (
  Build,
  FallbackSource,
  ::testing::ValuesIn (kScenarios),
  [] (const ::testing::TestParamInfo<FallbackScenario> &Info) { return std::string (Info.param.Name); }
);

// Before the constructor the print path gets the override (0), not the
// fallback.
TEST (PrintErrorLevelFallbackLoad, AnswersOverrideBeforeConstructor)
{
  EXPECT_EQ (kAnswerAtLoad, 0u);
}

}  // namespace
}  // namespace PrintLevelTest
