/** @file
  SysHostPointerLib, module-global flavour: the static pointer table HOB's
  payload, found once and checked. A table that is not where its HOB says
  stops the platform.
**/
#include <PiDxe.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PlatformFatalHaltLib.h>
#include <Library/SysHostPointerLib.h>

extern "C" {
/// The HOB's payload (HOB start + 24); NULL until the constructor sets it.
VOID *mStaticPointerTable = nullptr;

/**
  Finds the first static pointer table HOB and checks it. Returns
  RETURN_SUCCESS, or RETURN_NOT_FOUND (asserted) without the HOB.
**/
RETURN_STATUS EFIAPI SysHostPointerLibConstructor (VOID);
}

VOID EFIAPI
ValidateStaticPointerTable (
  VOID
)
{
  EFI_HOB_GUID_TYPE *StaticPointerTableHob;
  BOOLEAN            DoesGuidMatch;

  ASSERT (mStaticPointerTable != NULL);
  if (mStaticPointerTable == nullptr) {
    PlatformFatalHalt ();
  }

  StaticPointerTableHob = (EFI_HOB_GUID_TYPE *)((UINT8 *)mStaticPointerTable - sizeof (EFI_HOB_GUID_TYPE));
  ASSERT (StaticPointerTableHob != NULL);
  if (StaticPointerTableHob == nullptr) {
    PlatformFatalHalt ();
  }

  DoesGuidMatch = CompareGuid (&StaticPointerTableHob->Name, &gStaticPointerTableHobGuid);
  ASSERT (DoesGuidMatch);
  if (!DoesGuidMatch) {
    PlatformFatalHalt ();
  }
}

RETURN_STATUS
EFIAPI
SysHostPointerLibConstructor (
  VOID
)
{
  VOID *HobPtr;

  if (mStaticPointerTable != nullptr) {
    return RETURN_SUCCESS;
  }

  HobPtr = GetFirstGuidHob (&gStaticPointerTableHobGuid);
  ASSERT (HobPtr != NULL);
  if (HobPtr == nullptr) {
    return EFI_NOT_FOUND;
  }

  mStaticPointerTable = GET_GUID_HOB_DATA (HobPtr);
  ValidateStaticPointerTable ();
  return RETURN_SUCCESS;
}
