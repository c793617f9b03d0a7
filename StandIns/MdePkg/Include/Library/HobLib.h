/** @file
  HobLib (DXE flavour): the HOB list found at start-up, and GUID HOB lookup.

  A walk ends at the end HOB, and also at a HOB whose length is 0 or shorter
  than its generic header, or that would run past the end of the list that
  the PHIT HOB heading it records, so a corrupt list can neither loop
  forever nor be left by a bogus length.
**/
#ifndef HOB_LIB_H_
#define HOB_LIB_H_

#include <PiDxe.h>


/** Returns the start of the HOB list. If the list is not known, then ASSERT(). **/
VOID *EFIAPI GetHobList (VOID);

/**
  Returns the first GUID HOB named Guid at or after HobStart, or NULL.
  If Guid is NULL, then ASSERT().
**/
VOID *EFIAPI GetNextGuidHob (IN CONST EFI_GUID *Guid, IN CONST VOID *HobStart);

/** Returns the first GUID HOB named Guid in the HOB list, or NULL. **/
VOID *EFIAPI GetFirstGuidHob (IN CONST EFI_GUID *Guid);

/** Data and data size of a GUID HOB. **/
#define GET_GUID_HOB_DATA(HobStart)     ((VOID *)(((UINT8 *)(HobStart)) + sizeof (EFI_HOB_GUID_TYPE)))
#define GET_HOB_TYPE(HobStart)          ((*(EFI_HOB_GENERIC_HEADER **)&(HobStart))->HobType)
#define GET_HOB_LENGTH(HobStart)        ((*(EFI_HOB_GENERIC_HEADER **)&(HobStart))->HobLength)
#define END_OF_HOB_LIST(HobStart)       (GET_HOB_TYPE (HobStart) == (UINT16)EFI_HOB_TYPE_END_OF_HOB_LIST)
#define GET_GUID_HOB_DATA_SIZE(GuidHob) ((UINT16)(GET_HOB_LENGTH (GuidHob) - sizeof (EFI_HOB_GUID_TYPE)))


#endif  // HOB_LIB_H_
