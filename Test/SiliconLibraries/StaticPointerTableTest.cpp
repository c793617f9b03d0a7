/** @file
  The static pointer table: found in its HOB, checked, and a corrupt one
  stopping the platform.
**/
#include "SiliconFixture.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

#include <unistd.h>

extern "C" {
#include <Library/HobLib.h>
#include <Library/SysHostPointerLib.h>
}

namespace {

class StaticPointerTableTest : public SiliconFixture {
 protected:
  // Whether the port log ends with exactly the fatal stop's sequence.
  bool FatalStopSeen () { return CxlTest::FatalHaltSequenceStart (Machine.PortLog ()).has_value (); }
};

// The first of several HOBs is used; the pointer is exactly 24 bytes past its
// start and the 16 bytes before it are the table's GUID.
TEST_F (StaticPointerTableTest, FirstHobUsed)
{
  uint8_t             First[8] = { 1 }, Second[8] = { 2 };
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ().AddGuidHob (gStaticPointerTableHobGuid, First, 8).AddGuidHob (gStaticPointerTableHobGuid, Second, 8);
  uint8_t *List = Start (Hobs);

  EXPECT_EQ (SysHostPointerLibConstructor (), RETURN_SUCCESS);
  EXPECT_EQ (mStaticPointerTable, List + 56 + 24);
  EXPECT_TRUE (Emu::GuidEqual (*(const EFI_GUID *)((uint8_t *)mStaticPointerTable - 16), gStaticPointerTableHobGuid));
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// Entered with the pointer already set, the constructor does nothing: no HOB
// list is needed (none is installed here) and nothing is asserted.
TEST_F (StaticPointerTableTest, AlreadySet)
{
  static uint8_t Table[8];
  CxlTest::UseMachineTables (Machine, nullptr);
  mStaticPointerTable = Table;
  EXPECT_EQ (SysHostPointerLibConstructor (), RETURN_SUCCESS);
  EXPECT_EQ (mStaticPointerTable, Table);
  EXPECT_EQ (Machine.Processor ().BreakpointCount, 0u);
}

// Without the HOB: the assertion on the lookup, EFI_NOT_FOUND, pointer null.
TEST_F (StaticPointerTableTest, HobAbsent)
{
  Start (Emu::HobListBuilder ().AddHandoff ());
  EXPECT_EQ (SysHostPointerLibConstructor (), EFI_NOT_FOUND);
  EXPECT_EQ (mStaticPointerTable, nullptr);
  EXPECT_EQ (Assertions (), std::vector<std::string>{ "HobPtr != ((void *) 0)" });
}

// A pointer whose HOB carries another name fails the GUID check and stops
// the platform (the child ends from the pause loop once it is reached),
// reporting a return address inside the check.
TEST_F (StaticPointerTableTest, WrongHobStopsPlatform)
{
  EXPECT_EXIT (
    {
      uint8_t Data[8] = {};
      Start (Emu::HobListBuilder ().AddHandoff ().AddGuidHob (gCxlCedtHobGuid, Data, 8));
      mStaticPointerTable          = (uint8_t *)mHobList + 56 + 24;
      Machine.Processor ().OnPause = [this] {
        bool Asserted = (Assertions () == std::vector<std::string>{ "DoesGuidMatch" });
        bool Halted   = false;
        for (const Emu::PortAccess &Access : Machine.PortLog ()) {
          Halted = Halted || ((Access.Port == 0xCB0) && Access.Write && (Access.Value == 0xD2));
        }
        // The stop was called from the check, not jumped to from its end:
        // the reported return address lies inside the check.
        const uintptr_t Check     = (uintptr_t)&ValidateStaticPointerTable;
        bool            FromCheck = (Machine.SinkReports ().size () == 1) && (Machine.SinkReports ()[0].Datum > Check) &&
                         (Machine.SinkReports ()[0].Datum < Check + 0x400);
        _exit ((Asserted && Halted && FromCheck && FatalStopSeen ()) ? 0 : 1);
      };
      ValidateStaticPointerTable ();
      _exit (2);
    },
    ::testing::ExitedWithCode (0), ""
  );
}

// A null table pointer fails the first check: its assertion alone (after the
// breakpoint the check goes on to the stop), then the fatal stop, reported
// to the sink once.
TEST_F (StaticPointerTableTest, NullTableStopsPlatform)
{
  EXPECT_EXIT (
    {
      Start (Emu::HobListBuilder ().AddHandoff ());
      mStaticPointerTable          = nullptr;
      Machine.Processor ().OnPause = [this] {
        bool Asserted = (Assertions () == std::vector<std::string>{ "mStaticPointerTable != ((void *) 0)" }) &&
                        (Machine.Processor ().BreakpointCount == 1);
        bool Reported = (Machine.SinkReports ().size () == 1) && (Machine.SinkReports ()[0].Code == 0xD4);
        _exit ((Asserted && Reported && FatalStopSeen ()) ? 0 : 1);
      };
      ValidateStaticPointerTable ();
      _exit (2);
    },
    ::testing::ExitedWithCode (0), ""
  );
}

}  // namespace
