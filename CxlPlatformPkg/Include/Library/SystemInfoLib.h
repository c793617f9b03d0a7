/** @file
  SystemInfoLib: the platform's system-information protocol, located at
  start-up. Its interface belongs to its producer and is opaque here.
**/
#ifndef SYSTEM_INFO_LIB_H_
#define SYSTEM_INFO_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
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

#endif  // SYSTEM_INFO_LIB_H_
