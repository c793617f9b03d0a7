/** @file
  Global for the runtime services table.
**/
#ifndef UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
#define UEFI_RUNTIME_SERVICES_TABLE_LIB_H_

#include <Uefi.h>

#ifdef __cplusplus
extern "C" {
#endif

extern EFI_RUNTIME_SERVICES *gRT;

#ifdef __cplusplus
}
#endif

#endif  // UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
