/** @file
  PrintErrorLevelLib: settles the module's print error level at start-up
  and publishes it through the Debug Mask protocol on the image handle.
  Its callers use GetDebugPrintErrorLevel (), declared by
  DebugPrintErrorLevelLib.h, and the Debug Mask protocol it installs.
**/
#ifndef PRINT_ERROR_LEVEL_LIB_H_
#define PRINT_ERROR_LEVEL_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
#include <Guid/DebugMask.h>
#include <Library/DebugPrintErrorLevelLib.h>
#ifdef __cplusplus
}
#endif

#endif  // PRINT_ERROR_LEVEL_LIB_H_
