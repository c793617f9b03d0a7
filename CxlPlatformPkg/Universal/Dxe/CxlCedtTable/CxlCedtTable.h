/** @file
  CxlCedtTable: the platform's CEDT table builder. At ready to boot it puts
  a CEDT built from CxlPlatformProtocol's windows in place of the firmware's
  (CedtReplaceLib), once.
**/
#ifndef CXL_CEDT_TABLE_H_
#define CXL_CEDT_TABLE_H_

extern "C" {
#include <Uefi.h>
}

extern "C" {

/// The ready-to-boot event while it is registered, else NULL.
extern EFI_EVENT mCxlCedtTableEvent;
/// TRUE once the replacement ran (whatever its outcome): it runs once.
extern BOOLEAN mCxlCedtTableRan;

/**
  Registers CxlCedtTableReadyToBoot in the ready-to-boot event group.

  @retval EFI_SUCCESS  Registered; the image stays resident.
  @retval other        CreateEventEx's refusal; nothing registered.
**/
EFI_STATUS
EFIAPI
InitializeCxlCedtTable (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
);

/**
  Replaces the firmware's CEDT with one built from the protocol's windows
  (a table without CFMWS when the protocol is absent), logs what it did and
  closes its event. Later signals do nothing.
**/
VOID EFIAPI
CxlCedtTableReadyToBoot (
  IN EFI_EVENT Event,
  IN VOID     *Context
);
}

#endif  // CXL_CEDT_TABLE_H_
