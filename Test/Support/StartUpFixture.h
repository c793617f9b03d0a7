/** @file
  The image booted whole, as the DXE dispatcher starts it, for the tests of
  its start-up and of the libraries whose constructors run in it: a healthy
  scenario, the boot through the entry point, and what the port log and the
  call log show of it.
**/
#ifndef CXL_START_UP_FIXTURE_H_
#define CXL_START_UP_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CxlTestSupport.h"

extern "C" {
#include <Library/UefiDriverEntryPoint.h>
}

namespace CxlTest {

inline const std::string kInstallSuccess = "[CXL] InitializeCxlPlatformDevice - install CXL Platform Protocol: Success\r\n";

class StartUpTest : public ::testing::Test {
 protected:
  static BootScenario Healthy ()
  {
    BootScenario Scenario;
    Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
    return Scenario;
  }

  EFI_STATUS Boot (const BootScenario &Scenario)
  {
    CxlTest::Prepare (Machine, Scenario);
    Machine.ClearPortLog ();
    return _ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ());
  }

  // Index in the port log of the first access to Port, or SIZE_MAX.
  size_t FirstAccess (uint16_t Port) const
  {
    const std::vector<Emu::PortAccess> &Log = Machine.PortLog ();
    for (size_t Index = 0; Index < Log.size (); Index++) {
      if (Log[Index].Port == Port) {
        return Index;
      }
    }
    return SIZE_MAX;
  }

  size_t AccessCount (uint16_t Port) const
  {
    const std::vector<Emu::PortAccess> &Log = Machine.PortLog ();
    return (size_t)std::count_if (Log.begin (), Log.end (), [Port] (const Emu::PortAccess &A) { return A.Port == Port; });
  }

  std::vector<std::string> ModeledCalls () const
  {
    std::vector<std::string> Names;
    for (const Emu::ServiceCall &Call : Machine.Calls ()) {
      Names.push_back (Call.Name);
    }
    return Names;
  }

  Emu::EmuMachine Machine;
};

}  // namespace CxlTest

#endif  // CXL_START_UP_FIXTURE_H_
