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
#include <Guid/StaticPointerTableHob.h>
#ifdef __cplusplus
}
#endif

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

#endif  // SYS_HOST_POINTER_LIB_H_
