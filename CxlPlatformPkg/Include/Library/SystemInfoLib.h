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
#include <Protocol/SystemInfo.h>
#ifdef __cplusplus
}
#endif

#endif  // SYSTEM_INFO_LIB_H_
