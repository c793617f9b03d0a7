/** @file
  The module's debug print error level: the 32-bit mask of DEBUG levels that
  reach the serial output.
**/
#ifndef DEBUG_PRINT_ERROR_LEVEL_LIB_H_
#define DEBUG_PRINT_ERROR_LEVEL_LIB_H_

#include <Uefi.h>


/** Returns the current print error level. **/
UINT32 EFIAPI GetDebugPrintErrorLevel (VOID);


#endif  // DEBUG_PRINT_ERROR_LEVEL_LIB_H_
