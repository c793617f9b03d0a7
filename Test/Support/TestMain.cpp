/** @file
  The main of every host test of the module: the one place that returns the
  module's globals to their load-time values. Each test starts and ends with
  them so, and so does each emulated machine a test builds, which keeps a
  test that boots several machines from carrying one boot's state into the
  next.
**/
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <EmuMachine.h>

#include "ModuleGlobals.h"

namespace {

class ModuleReset : public testing::EmptyTestEventListener {
  void OnTestStart (const testing::TestInfo &) override { CxlTest::ResetModuleGlobals (); }
  void OnTestEnd (const testing::TestInfo &) override { CxlTest::ResetModuleGlobals (); }
};

}  // namespace

int
main (int Argc, char **Argv)
{
  testing::InitGoogleMock (&Argc, Argv);
  testing::UnitTest::GetInstance ()->listeners ().Append (new ModuleReset);
  Emu::EmuMachine::SetImageReset (CxlTest::ResetModuleGlobals);
  return RUN_ALL_TESTS ();
}
