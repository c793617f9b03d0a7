/** @file
  Global for the DXE services table.
**/
#ifndef DXE_SERVICES_TABLE_LIB_H_
#define DXE_SERVICES_TABLE_LIB_H_

#include <PiDxe.h>


extern EFI_DXE_SERVICES *gDS;


#endif  // DXE_SERVICES_TABLE_LIB_H_
