/** @file
  HobLib for DXE: the HOB list comes from the system configuration table.

  The walk stops at the end HOB, and equally at a HOB whose length is 0 or
  shorter than its header: such a HOB has no trustworthy successor, and
  stepping by its length would loop forever or leave the list. It also stops
  at the end of the list that the PHIT HOB heading it records, so that a
  length jumping past the end HOB, or a list without one, is not followed
  out of the list. A GUID HOB too short to hold its name never matches.
**/
extern "C" {
#include <PiDxe.h>
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/UefiLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

extern "C" {
VOID *mHobList = nullptr;

/** Finds the HOB list in the configuration table. **/
EFI_STATUS EFIAPI HobLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

EFI_STATUS
EFIAPI
HobLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status;

  Status = EfiGetSystemConfigurationTable (&gEfiHobListGuid, &mHobList);
  ASSERT_EFI_ERROR (Status);
  ASSERT (mHobList != C_NULL);
  return EFI_SUCCESS;
}

VOID *EFIAPI
GetHobList (
  VOID
)
{
  ASSERT (mHobList != C_NULL);
  return mHobList;
}

namespace {

//
// The address of the end HOB as the PHIT HOB at List records it. A list
// that does not start with a PHIT HOB naming an end past itself gives no
// bound.
//
UINTN
HobListEnd (
  IN CONST UINT8 *List
)
{
  UINTN End;

  if ((ReadUnaligned16 ((CONST UINT16 *)List) != EFI_HOB_TYPE_HANDOFF) || (ReadUnaligned16 ((CONST UINT16 *)(List + 2)) < sizeof (EFI_HOB_HANDOFF_INFO_TABLE)))
  {
    return MAX_UINTN;
  }

  End = (UINTN)ReadUnaligned64 ((CONST UINT64 *)(List + OFFSET_OF (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList)));
  if (End < (UINTN)List + sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) {
    return MAX_UINTN;
  }

  return End;
}

}  // namespace

VOID *EFIAPI
GetNextGuidHob (
  IN CONST EFI_GUID *Guid,
  IN CONST VOID     *HobStart
)
{
  CONST UINT8 *Hob;
  CONST UINT8 *List;
  UINTN        End;

  ASSERT (Guid != C_NULL);
  if ((Guid == nullptr) || (HobStart == nullptr)) {
    return nullptr;
  }

  // A walk from inside the list keeps the bound of the list's PHIT HOB.
  List = (CONST UINT8 *)HobStart;
  if ((mHobList != nullptr) && (HobStart >= mHobList)) {
    List = (CONST UINT8 *)mHobList;
  }

  End = HobListEnd (List);
  for (Hob = (CONST UINT8 *)HobStart;; Hob += ReadUnaligned16 ((CONST UINT16 *)(Hob + 2))) {
    if ((UINTN)Hob > End - sizeof (EFI_HOB_GENERIC_HEADER)) {
      return nullptr;
    }

    UINT16 Type   = ReadUnaligned16 ((CONST UINT16 *)Hob);
    UINT16 Length = ReadUnaligned16 ((CONST UINT16 *)(Hob + 2));

    if ((Type == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Length < sizeof (EFI_HOB_GENERIC_HEADER)) || (Length > End - (UINTN)Hob)) {
      return nullptr;
    }

    if ((Type == EFI_HOB_TYPE_GUID_EXTENSION) && (Length >= sizeof (EFI_HOB_GUID_TYPE)) && CompareGuid (Guid, (CONST EFI_GUID *)(Hob + OFFSET_OF (EFI_HOB_GUID_TYPE, Name))))
    {
      return (VOID *)Hob;
    }
  }
}

VOID *EFIAPI
GetFirstGuidHob (
  IN CONST EFI_GUID *Guid
)
{
  return GetNextGuidHob (Guid, GetHobList ());
}
