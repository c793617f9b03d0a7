/** @file
  PrintErrorLevelLib: settles the module's print error level at start-up
  and publishes it through the Debug Mask protocol on the image handle.
  GetDebugPrintErrorLevel() is declared by DebugPrintErrorLevelLib.h.
**/
#ifndef PRINT_ERROR_LEVEL_LIB_H_
#define PRINT_ERROR_LEVEL_LIB_H_

#include <Uefi.h>
#include <Protocol/DebugMask.h>
#include <Library/DebugPrintErrorLevelLib.h>

#ifdef __cplusplus
extern "C" {
#endif

extern UINT32                   mPrintErrorLevel;
extern EFI_SYSTEM_TABLE         *mPrintErrorLevelSystemTable;
extern EFI_DEBUG_MASK_PROTOCOL  mDebugMaskInterface;

EFI_STATUS EFIAPI PrintErrorLevelLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI PrintErrorLevelLibDestructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

/** The level assembled from CMOS bytes 0x7A (bits 0-7) to 0x7D (bits 24-31). **/
UINT32 EFIAPI ReadCmosPrintErrorLevel (VOID);

EFI_STATUS EFIAPI GetDebugMask (IN EFI_DEBUG_MASK_PROTOCOL *This, IN OUT UINTN *CurrentDebugMask);
EFI_STATUS EFIAPI SetDebugMask (IN EFI_DEBUG_MASK_PROTOCOL *This, IN UINTN NewDebugMask);

#ifdef __cplusplus
}
#endif

#endif // PRINT_ERROR_LEVEL_LIB_H_
