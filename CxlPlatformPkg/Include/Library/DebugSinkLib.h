/** @file
  DebugSinkLib: the platform debug sink found at start-up, if any.
**/
#ifndef DEBUG_SINK_LIB_H_
#define DEBUG_SINK_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
#include <Protocol/DebugSink.h>
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Hands Length characters at Buffer to the sink; does nothing without one. **/
VOID EFIAPI DebugSinkWrite (IN CONST CHAR8 *Buffer, IN UINTN Length);

/** Reports a code to the sink; EFI_NOT_FOUND without one. **/
EFI_STATUS EFIAPI DebugSinkReportCode (IN UINT8 Code, IN UINT64 Datum);

/** The sink's level mask for Selector (low 32 bits); 0 without a sink. **/
UINT32 EFIAPI DebugSinkGetLevelMask (IN UINT8 Selector);

#ifdef __cplusplus
}
#endif

#endif  // DEBUG_SINK_LIB_H_
