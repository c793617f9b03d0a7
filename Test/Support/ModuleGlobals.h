/** @file
  The module globals of the image's library instances, for tests that read
  them, set them up or return them to their load-time values, and the few
  library internals a test calls directly. The driver's own globals are in
  CxlPlatformDevice.h; the table globals (gBS, gST, gRT, gDS, gImageHandle)
  are the interface of their library classes.

  Each name is defined, with C linkage, by the library instance named beside it.
**/
#ifndef CXL_TEST_MODULE_GLOBALS_H_
#define CXL_TEST_MODULE_GLOBALS_H_

extern "C" {
#include <Uefi.h>
#include <Guid/DebugMask.h>
#include <Protocol/DebugSink.h>


extern VOID                   *mHobList;                      // DxeHobLib
extern UINT64                  mPerformanceCounterFrequency;  // DxeAcpiTimerLib
extern DEBUG_SINK_PROTOCOL    *mDebugSinkProtocol;            // DebugSinkLib
extern UINT32                  mPrintErrorLevel;              // PrintErrorLevelLib
extern EFI_SYSTEM_TABLE       *mPrintErrorLevelSystemTable;   // PrintErrorLevelLib
extern EFI_DEBUG_MASK_PROTOCOL mDebugMaskInterface;           // PrintErrorLevelLib
extern VOID                   *mSystemInfoProtocol;           // SystemInfoLibDxe
extern VOID                   *mStaticPointerTable;           // SysHostPointerLibGlobalVariable
extern VOID                   *mLnkHostData;                  // LnkHostDataLibDxe

/** PrintErrorLevelLib: the level assembled from CMOS bytes 0x7A (bits 0-7) to 0x7D (bits 24-31). **/
UINT32 EFIAPI ReadCmosPrintErrorLevel (VOID);
}

namespace CxlTest {

/// Returns every module global, the driver's and its libraries', to its
/// load-time value.
void ResetModuleGlobals ();

}  // namespace CxlTest

#endif  // CXL_TEST_MODULE_GLOBALS_H_
