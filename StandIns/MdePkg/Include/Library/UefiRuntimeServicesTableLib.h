/** @file
  Global for the runtime services table.
**/
#ifndef UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
#define UEFI_RUNTIME_SERVICES_TABLE_LIB_H_

#include <Uefi.h>


extern EFI_RUNTIME_SERVICES *gRT;


#endif  // UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
