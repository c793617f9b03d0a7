/** @file
  SysHostPointerLib, module-global flavour: the static pointer table HOB's
  payload, found once and checked. A table that is not where its HOB says
  stops the platform.
**/
extern "C" {
#include <PiDxe.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/PlatformFatalHaltLib.h>
#include <Library/SysHostPointerLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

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

  ASSERT (mStaticPointerTable != C_NULL);
  if (mStaticPointerTable == nullptr) {
    PlatformFatalHalt ();
  }

  StaticPointerTableHob = (EFI_HOB_GUID_TYPE *)((UINT8 *)mStaticPointerTable - sizeof (EFI_HOB_GUID_TYPE));
  ASSERT (StaticPointerTableHob != C_NULL);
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
  ASSERT (HobPtr != C_NULL);
  if (HobPtr == nullptr) {
    return EFI_NOT_FOUND;
  }

  mStaticPointerTable = GET_GUID_HOB_DATA (HobPtr);
  ValidateStaticPointerTable ();
  return RETURN_SUCCESS;
}
