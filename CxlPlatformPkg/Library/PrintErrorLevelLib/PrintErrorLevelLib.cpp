/** @file
  PrintErrorLevelLib: settles the module's print error level once at start-up
  and publishes it through the Debug Mask protocol on the image handle.

  The level comes from the first source that gives one: the build-time
  override, the build-time fallback (only with an empty configuration
  table), a print-level GUID HOB left by the pre-DXE phase, and finally four
  bytes of RTC CMOS.

  The constructor runs before the boot-services global is set, so it reaches
  boot services through its SystemTable argument only.
**/
extern "C" {
#include <PiDxe.h>
#include <Guid/HobList.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Guid/DebugMask.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/PcdLib.h>
#include <Library/DebugPrintErrorLevelLib.h>
}

//
// RTC CMOS bank: index port, data port, and the four bytes that hold the
// level, least significant first.
//
#define CMOS_INDEX_PORT         0x70
#define CMOS_DATA_PORT          0x71
#define CMOS_PRINT_LEVEL_OFFSET 0x7A
#define CMOS_PRINT_LEVEL_BYTES  4

//
// The fallback setting carries a level only when its bit 63 is set.
//
#define PRINT_ERROR_LEVEL_FALLBACK_VALID BIT63

extern "C" {
EFI_STATUS EFIAPI PrintErrorLevelLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI PrintErrorLevelLibDestructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

/** The level assembled from CMOS bytes 0x7A (bits 0-7) to 0x7D (bits 24-31). **/
UINT32 EFIAPI ReadCmosPrintErrorLevel (VOID);

EFI_STATUS EFIAPI GetDebugMask (IN EFI_DEBUG_MASK_PROTOCOL *This, IN OUT UINTN *CurrentDebugMask);
EFI_STATUS EFIAPI SetDebugMask (IN EFI_DEBUG_MASK_PROTOCOL *This, IN UINTN NewDebugMask);

UINT32                  mPrintErrorLevel            = 0;
EFI_SYSTEM_TABLE       *mPrintErrorLevelSystemTable = nullptr;
EFI_DEBUG_MASK_PROTOCOL mDebugMaskInterface         = {
          EFI_DEBUG_MASK_REVISION,
          GetDebugMask,
          SetDebugMask
};
}

/**
  Finds the HOB list through the configuration table.

  @return The first HOB, or NULL when no entry names the HOB list.
**/
STATIC
CONST UINT8 *
FindHobList (
  IN CONST EFI_SYSTEM_TABLE *SystemTable
)
{
  UINTN Index;

  for (Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid (&SystemTable->ConfigurationTable[Index].VendorGuid, &gEfiHobListGuid)) {
      return (CONST UINT8 *)SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }

  return nullptr;
}

/**
  The address of the end HOB as the PHIT HOB at HobList records it, or
  MAX_UINTN when the list does not start with a PHIT HOB naming an end past
  itself. (The HOB library is not set up yet when this library starts.)
**/
STATIC
UINTN
HobListEnd (
  IN CONST UINT8 *HobList
)
{
  UINTN End;

  if ((ReadUnaligned16 ((CONST UINT16 *)HobList) != EFI_HOB_TYPE_HANDOFF) || (ReadUnaligned16 ((CONST UINT16 *)(HobList + 2)) < sizeof (EFI_HOB_HANDOFF_INFO_TABLE)))
  {
    return MAX_UINTN;
  }

  End = (UINTN)ReadUnaligned64 ((CONST UINT64 *)(HobList + OFFSET_OF (EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList)));
  if (End < (UINTN)HobList + sizeof (EFI_HOB_HANDOFF_INFO_TABLE)) {
    return MAX_UINTN;
  }

  return End;
}

/**
  Walks the HOB list for the first usable print-level GUID HOB.

  A HOB whose length is 0 or shorter than its header ends the walk: stepping
  by such a length would loop or leave the list. So does the end of the list
  that its PHIT HOB records, whatever the lengths say. Lengths are trusted only as
  far as they go, so a GUID HOB too short for its name never matches and a
  print-level HOB too short for its value is passed over.

  @param[in]  HobList  The first HOB.
  @param[out] Level    The level, when one was found.

  @retval TRUE   A HOB gave the level.
  @retval FALSE  No usable print-level HOB.
**/
STATIC
BOOLEAN
ReadHobPrintErrorLevel (
  IN CONST UINT8 *HobList,
  OUT UINT32     *Level
)
{
  CONST UINT8 *Hob;
  CONST UINT8 *Data;
  UINT16       Type;
  UINT16       Length;
  UINTN        DataSize;
  UINT64       Value;
  BOOLEAN      Rejected;
  UINTN        End;

  //
  // Once a print-level HOB says it holds no level, later ones with that name
  // are passed over too; a generic-variable HOB may still follow.
  //
  Rejected = FALSE;

  End = HobListEnd (HobList);
  for (Hob = HobList;; Hob += Length) {
    if ((UINTN)Hob > End - sizeof (EFI_HOB_GENERIC_HEADER)) {
      return FALSE;
    }

    Type   = ReadUnaligned16 ((CONST UINT16 *)(Hob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobType)));
    Length = ReadUnaligned16 ((CONST UINT16 *)(Hob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobLength)));

    if ((Type == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Length < sizeof (EFI_HOB_GENERIC_HEADER)) || (Length > End - (UINTN)Hob)) {
      return FALSE;
    }

    if ((Type != EFI_HOB_TYPE_GUID_EXTENSION) || (Length < sizeof (EFI_HOB_GUID_TYPE))) {
      continue;
    }

    Data     = Hob + sizeof (EFI_HOB_GUID_TYPE);
    DataSize = Length - sizeof (EFI_HOB_GUID_TYPE);

    if (CompareGuid ((CONST EFI_GUID *)(Hob + OFFSET_OF (EFI_HOB_GUID_TYPE, Name)), &gEfiGenericVariableGuid)) {
      if (DataSize >= sizeof (UINT32)) {
        *Level = ReadUnaligned32 ((CONST UINT32 *)Data);
        return TRUE;
      }

      continue;
    }

    if (!Rejected && (DataSize >= sizeof (UINT64)) && CompareGuid ((CONST EFI_GUID *)(Hob + OFFSET_OF (EFI_HOB_GUID_TYPE, Name)), &gPrintErrorLevelHobGuid))
    {
      Value = ReadUnaligned64 ((CONST UINT64 *)Data);
      if ((Value & PRINT_ERROR_LEVEL_HOB_NO_LEVEL) == 0) {
        *Level = (UINT32)Value;
        return TRUE;
      }

      Rejected = TRUE;
    }
  }
}

UINT32
EFIAPI
ReadCmosPrintErrorLevel (
  VOID
)
{
  UINT32 Level;
  UINTN  Index;

  Level = 0;
  for (Index = 0; Index < CMOS_PRINT_LEVEL_BYTES; Index++) {
    IoWrite8 (CMOS_INDEX_PORT, (UINT8)(CMOS_PRINT_LEVEL_OFFSET + Index));
    Level |= (UINT32)IoRead8 (CMOS_DATA_PORT) << (Index * 8);
  }

  return Level;
}

EFI_STATUS
EFIAPI
PrintErrorLevelLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_HANDLE   Handle;
  CONST UINT8 *HobList;
  UINT64       Fallback;
  UINT32       Level;
  BOOLEAN      Settled;

  mPrintErrorLevel = PcdGet32 (PrintErrorLevelOverride);
  Settled          = (BOOLEAN)(mPrintErrorLevel != 0);

  if (!Settled) {
    if (SystemTable->NumberOfTableEntries == 0) {
      //
      // Without a configuration table there is no HOB list to read; the
      // build may still say what level such a boot runs with.
      //
      Fallback = PcdGet64 (PrintErrorLevelFallback);
      if ((Fallback & PRINT_ERROR_LEVEL_FALLBACK_VALID) != 0) {
        mPrintErrorLevel = (UINT32)Fallback;
        Settled          = TRUE;
      }
    } else {
      HobList = FindHobList (SystemTable);
      if ((HobList != nullptr) && ReadHobPrintErrorLevel (HobList, &Level)) {
        mPrintErrorLevel = Level;
        Settled          = TRUE;
      }
    }
  }

  if (!Settled) {
    mPrintErrorLevel = ReadCmosPrintErrorLevel ();
  }

  mPrintErrorLevelSystemTable = SystemTable;

  Handle = ImageHandle;
  return SystemTable->BootServices->InstallMultipleProtocolInterfaces (
    &Handle,
    &gEfiDebugMaskProtocolGuid,
    &mDebugMaskInterface,
    nullptr
  );
}

EFI_STATUS
EFIAPI
PrintErrorLevelLibDestructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  return SystemTable->BootServices->UninstallMultipleProtocolInterfaces (
    ImageHandle,
    &gEfiDebugMaskProtocolGuid,
    &mDebugMaskInterface,
    nullptr
  );
}

UINT32
EFIAPI
GetDebugPrintErrorLevel (
  VOID
)
{
  //
  // Lines printed before the constructor has run follow the build's
  // override; nothing else is known yet.
  //
  if (mPrintErrorLevelSystemTable == nullptr) {
    return PcdGet32 (PrintErrorLevelOverride);
  }

  return mPrintErrorLevel;
}

EFI_STATUS
EFIAPI
GetDebugMask (
  IN EFI_DEBUG_MASK_PROTOCOL *This,
  IN OUT UINTN               *CurrentDebugMask
)
{
  if (CurrentDebugMask == nullptr) {
    return EFI_INVALID_PARAMETER;
  }

  *CurrentDebugMask = (UINTN)mPrintErrorLevel;
  return EFI_SUCCESS;
}

EFI_STATUS
EFIAPI
SetDebugMask (
  IN EFI_DEBUG_MASK_PROTOCOL *This,
  IN UINTN                    NewDebugMask
)
{
  mPrintErrorLevel = (UINT32)NewDebugMask;
  return EFI_SUCCESS;
}
