/** @file
  HobLib for DXE: the HOB list comes from the system configuration table.

  The walk stops at the end HOB, and equally at a HOB whose length is 0 or
  shorter than its header: such a HOB has no trustworthy successor, and
  stepping by its length would loop forever or leave the list. A GUID HOB too
  short to hold its name never matches.
**/
#include <PiDxe.h>
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/UefiLib.h>

extern "C" {
VOID  *mHobList = nullptr;

/** Finds the HOB list in the configuration table. **/
EFI_STATUS EFIAPI HobLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

EFI_STATUS
EFIAPI
HobLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE  *SystemTable
  )
{
  EFI_STATUS  Status;

  Status = EfiGetSystemConfigurationTable (&gEfiHobListGuid, &mHobList);
  ASSERT_EFI_ERROR (Status);
  ASSERT (mHobList != NULL);
  return EFI_SUCCESS;
}

VOID *
EFIAPI
GetHobList (
  VOID
  )
{
  ASSERT (mHobList != NULL);
  return mHobList;
}

VOID *
EFIAPI
GetNextGuidHob (
  IN CONST EFI_GUID  *Guid,
  IN CONST VOID      *HobStart
  )
{
  CONST UINT8  *Hob;

  ASSERT (Guid != NULL);
  if ((Guid == nullptr) || (HobStart == nullptr)) {
    return nullptr;
  }

  for (Hob = (CONST UINT8 *)HobStart; ; Hob += ReadUnaligned16 ((CONST UINT16 *)(Hob + 2))) {
    UINT16  Type   = ReadUnaligned16 ((CONST UINT16 *)Hob);
    UINT16  Length = ReadUnaligned16 ((CONST UINT16 *)(Hob + 2));

    if ((Type == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Length < sizeof (EFI_HOB_GENERIC_HEADER))) {
      return nullptr;
    }

    if ((Type == EFI_HOB_TYPE_GUID_EXTENSION) && (Length >= sizeof (EFI_HOB_GUID_TYPE)) &&
        CompareGuid (Guid, (CONST EFI_GUID *)(Hob + OFFSET_OF (EFI_HOB_GUID_TYPE, Name))))
    {
      return (VOID *)Hob;
    }
  }
}

VOID *
EFIAPI
GetFirstGuidHob (
  IN CONST EFI_GUID  *Guid
  )
{
  return GetNextGuidHob (Guid, GetHobList ());
}
