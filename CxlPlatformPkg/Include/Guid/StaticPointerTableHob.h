/** @file
  Name of the GUID HOB in which the pre-DXE phase leaves the static pointer
  table; the table is the HOB's data, 24 bytes after the HOB's start.
**/
#ifndef STATIC_POINTER_TABLE_HOB_GUID_H_
#define STATIC_POINTER_TABLE_HOB_GUID_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi/UefiBaseType.h>
#ifdef __cplusplus
}
#endif

#define STATIC_POINTER_TABLE_HOB_GUID                \
  {                                                  \
    0xa6a8d25b, 0xfab2, 0x411a,                      \
    {                                                \
      0x98, 0x77, 0xfe, 0x9f, 0xe4, 0x07, 0xc7, 0xba \
    }                                                \
  }

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gStaticPointerTableHobGuid;
#ifdef __cplusplus
}
#endif

#endif  // STATIC_POINTER_TABLE_HOB_GUID_H_
