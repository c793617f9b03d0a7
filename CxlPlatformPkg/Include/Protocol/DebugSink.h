/** @file
  The platform's debug sink: a component that takes debug text (and status
  codes) and decides by its own level mask which lines it wants. Produced
  outside this image; only the three members below are called, and the
  interface pointer is not passed to them.
**/
#ifndef DEBUG_SINK_PROTOCOL_H_
#define DEBUG_SINK_PROTOCOL_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define DEBUG_SINK_PROTOCOL_GUID                     \
  {                                                  \
    0xabd42415, 0xc454, 0x4718,                      \
    {                                                \
      0xbe, 0x06, 0x41, 0x23, 0xe1, 0x43, 0x68, 0x5a \
    }                                                \
  }

typedef VOID (EFIAPI *DEBUG_SINK_WRITE) (IN CONST CHAR8 *Buffer, IN UINTN Length);
typedef EFI_STATUS (EFIAPI *DEBUG_SINK_REPORT_CODE) (IN UINTN Code, IN UINT64 Datum);
typedef UINTN (EFIAPI *DEBUG_SINK_GET_LEVEL_MASK) (IN UINTN Selector);
typedef VOID (EFIAPI *DEBUG_SINK_MEMBER) (VOID);

typedef struct {
  DEBUG_SINK_WRITE          Write;    ///< 1st member
  DEBUG_SINK_MEMBER         Member2;  ///< not called by this image
  DEBUG_SINK_MEMBER         Member3;
  DEBUG_SINK_MEMBER         Member4;
  DEBUG_SINK_REPORT_CODE    ReportCode;    ///< 5th member
  DEBUG_SINK_GET_LEVEL_MASK GetLevelMask;  ///< 6th member
} DEBUG_SINK_PROTOCOL;

STATIC_ASSERT (OFFSET_OF (DEBUG_SINK_PROTOCOL, Write) == 0, "DEBUG_SINK_PROTOCOL.Write");
STATIC_ASSERT (OFFSET_OF (DEBUG_SINK_PROTOCOL, ReportCode) == 32, "DEBUG_SINK_PROTOCOL.ReportCode");
STATIC_ASSERT (OFFSET_OF (DEBUG_SINK_PROTOCOL, GetLevelMask) == 40, "DEBUG_SINK_PROTOCOL.GetLevelMask");

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gDebugSinkProtocolGuid;
#ifdef __cplusplus
}
#endif

#endif  // DEBUG_SINK_PROTOCOL_H_
