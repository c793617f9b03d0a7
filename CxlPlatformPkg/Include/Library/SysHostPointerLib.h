/** @file
  SysHostPointerLib: the static pointer table the pre-DXE phase left in a
  GUID HOB, kept in a module global and checked at start-up.
**/
#ifndef SYS_HOST_POINTER_LIB_H_
#define SYS_HOST_POINTER_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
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

/**
  Checks that the table found at start-up points 24 bytes into a HOB named
  by the static pointer table GUID; stops the platform otherwise.
**/
VOID EFIAPI ValidateStaticPointerTable (VOID);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif
extern EFI_GUID gStaticPointerTableHobGuid;
#ifdef __cplusplus
}
#endif

#endif  // SYS_HOST_POINTER_LIB_H_
