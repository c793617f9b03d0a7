// Host tests of the print-level library in a build whose override is not 0
// (0x80000046, with a fallback that carries a level): the override is the
// level, and neither the HOB list, the fallback nor CMOS is consulted.
// Its module settings are AutoGenPcd.cpp built with OverrideSettings.h
// (SETTINGS in CMakeLists.txt) in place of the image's.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "PrintErrorLevelTestSupport.h"
#include "ModuleGlobals.h"

namespace PrintLevelTest {
namespace {

const UINT32 kAnswerAtLoad = GetDebugPrintErrorLevel ();

constexpr uint32_t kOverride     = 0x80000046;
constexpr uint8_t  kCmosBytes[4] = { 0x40, 0x00, 0x00, 0x80 };

const EFI_GUID kOtherGuid = { 0x0f3e1a52, 0x6b7c, 0x4d21, { 0x9e, 0x84, 0x35, 0xc2, 0x7a, 0x10, 0xbd, 0x66 } };
uint8_t        mUnrelatedTable[16];

// A HOB list holding a real level in a page that faults on any access, so
// that merely looking at it ends the test.
class UnreadableHobList {
 public:
  explicit UnreadableHobList (const std::vector<uint8_t> &Bytes)
  {
    Size_ = static_cast<size_t> (sysconf (_SC_PAGESIZE));
    Page_ = mmap (nullptr, Size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Page_ == MAP_FAILED) {
      Page_ = nullptr;
      return;
    }

    std::memcpy (Page_, Bytes.data (), Bytes.size ());
    mprotect (Page_, Size_, PROT_NONE);
  }

  ~UnreadableHobList ()
  {
    if (Page_ != nullptr) {
      munmap (Page_, Size_);
    }
  }

  UnreadableHobList (const UnreadableHobList &)            = delete;
  UnreadableHobList &operator= (const UnreadableHobList &) = delete;

  void *Address () const { return Page_; }

 private:
  void  *Page_ = nullptr;
  size_t Size_ = 0;
};

std::vector<uint8_t>
HobList (const EFI_GUID &Name, const std::vector<uint8_t> &Data)
{
  return Emu::HobListBuilder ().AddHandoff ().AddGuidHob (Name, Data).Build ();
}

struct OverrideScenario {
  const char                            *Name;
  std::function<std::vector<uint8_t> ()> List;  // empty: no HOB list entry
  bool                                   OtherEntries;
};

void
PrintTo (const OverrideScenario &Scenario, std::ostream *Out)
{
  *Out << Scenario.Name;
}

const OverrideScenario kScenarios[] = {
  { "EmptyConfigurationTable", nullptr, false },
  { "EntriesWithoutHobList", nullptr, true },
  { "HobListWithGenericVariable", [] { return HobList (gEfiGenericVariableGuid, Le (0x11, 4)); }, false },
  { "HobListWithPrintLevelHob", [] { return HobList (gPrintErrorLevelHobGuid, Le (0x42, 8)); }, true },
};

class OverrideSource : public PrintErrorLevelTest, public ::testing::WithParamInterface<OverrideScenario> {};

// Whatever the configuration table, HOB list and CMOS hold, the override is
// the level: no port is touched and the (unreadable) HOB list is never read.
TEST_P (OverrideSource, OverrideIsTheLevel)
{
  const OverrideScenario &Scenario = GetParam ();

  SetCmosLevelBytes (kCmosBytes);
  if (Scenario.OtherEntries) {
    Machine.SetConfigurationTable (kOtherGuid, mUnrelatedTable);
  }

  std::unique_ptr<UnreadableHobList> Guarded;
  if (Scenario.List) {
    Guarded = std::make_unique<UnreadableHobList> (Scenario.List ());
    ASSERT_NE (Guarded->Address (), nullptr);
    Machine.SetConfigurationTable (gEfiHobListGuid, Guarded->Address ());
  }

  EXPECT_EQ (Construct (), EFI_SUCCESS);

  EXPECT_EQ (mPrintErrorLevel, kOverride);
  EXPECT_EQ (GetDebugPrintErrorLevel (), kOverride);
  EXPECT_TRUE (Machine.PortLog ().empty ());
  EXPECT_EQ (Machine.InterfaceOn (Machine.ImageHandle (), gEfiDebugMaskProtocolGuid), &mDebugMaskInterface);
}

INSTANTIATE_TEST_SUITE_P (
  Build,
  OverrideSource,
  ::testing::ValuesIn (kScenarios),
  [] (const ::testing::TestParamInfo<OverrideScenario> &Info) { return std::string (Info.param.Name); }
);

// Before any constructor has run, the print path already gets the override.
TEST (PrintErrorLevelOverrideLoad, AnswersOverrideBeforeConstructor)
{
  EXPECT_EQ (kAnswerAtLoad, kOverride);
}

// A level changed through the Debug Mask protocol replaces the override for
// the print path.
TEST_F (PrintErrorLevelTest, DebugMaskChangeReplacesOverride)
{
  ASSERT_EQ (Construct (), EFI_SUCCESS);

  EXPECT_EQ (mDebugMaskInterface.SetDebugMask (&mDebugMaskInterface, 0x2), EFI_SUCCESS);
  EXPECT_EQ (GetDebugPrintErrorLevel (), 0x2u);
}

}  // namespace
}  // namespace PrintLevelTest
