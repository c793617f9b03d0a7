/** @file
  The platform's system-information protocol. Its producer owns the
  interface; this package only locates it, so no interface record is
  declared here.
**/
#ifndef SYSTEM_INFO_PROTOCOL_H_
#define SYSTEM_INFO_PROTOCOL_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define SYSTEM_INFO_PROTOCOL_GUID                    \
  {                                                  \
    0x83e72b1e, 0x6842, 0x407c,                      \
    {                                                \
      0x96, 0xc3, 0x6b, 0xde, 0xe8, 0x25, 0x50, 0x34 \
    }                                                \
  }

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gSystemInfoProtocolGuid;
#ifdef __cplusplus
}
#endif

#endif  // SYSTEM_INFO_PROTOCOL_H_
