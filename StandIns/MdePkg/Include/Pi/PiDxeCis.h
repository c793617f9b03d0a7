/** @file
  DXE services table header. The services themselves are not called by this
  tree; only the table's identity is checked.
**/
#ifndef PI_DXE_CIS_H_
#define PI_DXE_CIS_H_

#include <Uefi/UefiMultiPhase.h>

#define DXE_SERVICES_SIGNATURE 0x565245535f455844ULL

typedef struct {
  EFI_TABLE_HEADER Hdr;
} DXE_SERVICES;

typedef DXE_SERVICES EFI_DXE_SERVICES;

#endif  // PI_DXE_CIS_H_
