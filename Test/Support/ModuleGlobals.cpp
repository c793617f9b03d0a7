/** @file
  Returns every module global to its load-time value; the test main calls
  it around each test and each emulated machine.
**/
#include "ModuleGlobals.h"

#include <cstring>

extern "C" {
#include <Library/DxeServicesTableLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
}

#include "CxlPlatformDevice.h"

namespace CxlTest {

void
ResetModuleGlobals ()
{
  gImageHandle                 = nullptr;
  gST                          = nullptr;
  gBS                          = nullptr;
  gRT                          = nullptr;
  gDS                          = nullptr;
  mHobList                     = nullptr;
  mPerformanceCounterFrequency = 0;
  mDebugSinkProtocol           = nullptr;
  mPrintErrorLevel             = 0;
  mPrintErrorLevelSystemTable  = nullptr;
  std::memset (&mCxlPlatformProtocol, 0, sizeof (mCxlPlatformProtocol));
  mCxlCedtData           = nullptr;
  mCxlPlatformDevicePath = nullptr;
  mSystemInfoProtocol    = nullptr;
  mStaticPointerTable    = nullptr;
  mLnkHostData           = nullptr;
}

}  // namespace CxlTest
