/** @file
  A machine with the table libraries and the sink lookup done, as start-up
  leaves them before the silicon libraries' constructors run.
**/
#ifndef SILICON_FIXTURE_H_
#define SILICON_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

extern "C" {
#include <Library/DebugSinkLib.h>
}

class SiliconFixture : public ::testing::Test {
 protected:
  void SetUp () override
  {
    CxlTest::SetUpUartsAsFirmwareLeftThem (Machine);
    Machine.InstallDebugSink (0xFFFFFFFF);
  }

  // Installs Hobs as the HOB list and points the library globals at the machine.
  uint8_t *Start (const Emu::HobListBuilder &Hobs)
  {
    uint8_t *List = Machine.InstallHobList (Hobs.Build ());
    CxlTest::UseMachineTablesAndSink (Machine, List);
    // Assertion lines go to the serial output: let every level through.
    mPrintErrorLevel            = 0xFFFFFFFF;
    mPrintErrorLevelSystemTable = Machine.SystemTable ();
    return List;
  }

  // The expression texts of the assertions raised so far, in order.
  std::vector<std::string> Assertions ()
  {
    std::vector<std::string> Found;
    const std::string       &Serial = Machine.Com2 ().Transmitted;
    for (size_t At = Serial.find ("ASSERT ["); At != std::string::npos; At = Serial.find ("ASSERT [", At + 1)) {
      size_t Expression = Serial.find ("): ", At) + 3;
      // Each line ends in "\r\n", as PrintLib ends every line.
      Found.push_back (Serial.substr (Expression, Serial.find ("\r\n", Expression) - Expression));
    }
    return Found;
  }

  Emu::EmuMachine Machine;
};

#endif  // SILICON_FIXTURE_H_
