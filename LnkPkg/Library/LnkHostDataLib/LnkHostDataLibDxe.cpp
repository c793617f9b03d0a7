/** @file
  LnkHostDataLib, DXE flavour: the socket-interconnect host-data protocol.
  Reuses an instance another image installed; otherwise copies the three
  host-data sections from their HOBs into one 3-page block below 4 GiB and
  installs it on a new handle.

  A section is never read past its HOB: a HOB that is missing, or whose
  length leaves less payload than its section, counts as missing, and then
  nothing is allocated or installed. A failed install is reported and
  returned, so that the constructor chain reports the missing protocol too.
**/
extern "C" {
#include <PiDxe.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/LnkHostDataLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

// C's NULL, spelled so that an assertion text reads as EDK II's C modules
// print it ("Pointer != ((void *) 0)"); C++'s NULL is nullptr.
// clang-format off
#define C_NULL  ((VOID *) 0)
// clang-format on

extern "C" {
/// The protocol's interface (the block); NULL until the constructor sets it.
VOID *mLnkHostData = nullptr;

EFI_STATUS EFIAPI LnkHostDataLibConstructor (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

namespace {

struct HOST_DATA_SECTION {
  EFI_GUID *HobGuid;
  UINTN     Offset;
  UINTN     Size;
};

//
// The section's source: the payload of the first HOB of its name, or NULL
// when that HOB is missing or too short for the section.
//
CONST VOID *
FindSection (
  IN CONST HOST_DATA_SECTION &Section
)
{
  CONST EFI_HOB_GUID_TYPE *GuidHob;
  UINT16                   Length;

  // The walker may hand back a HOB at any address: read its length unaligned.
  GuidHob = (CONST EFI_HOB_GUID_TYPE *)GetFirstGuidHob (Section.HobGuid);
  if (GuidHob != nullptr) {
    Length = ReadUnaligned16 ((CONST UINT16 *)((CONST UINT8 *)GuidHob + OFFSET_OF (EFI_HOB_GENERIC_HEADER, HobLength)));
    if (Length < sizeof (EFI_HOB_GUID_TYPE) + Section.Size) {
      DEBUG ((DEBUG_ERROR, "[LnkHostDataLib] ERROR: host-data HOB %g is %u bytes, too short for its %u-byte section\n", Section.HobGuid, (UINT32)Length, (UINT32)Section.Size));
      GuidHob = nullptr;
    }
  }

  ASSERT (GuidHob != C_NULL);
  if (GuidHob == nullptr) {
    return nullptr;
  }

  return GET_GUID_HOB_DATA (GuidHob);
}

}  // namespace

EFI_STATUS
EFIAPI
LnkHostDataLibConstructor (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS           Status;
  EFI_STATUS           FreeStatus;
  EFI_PHYSICAL_ADDRESS Block;
  EFI_HANDLE           Handle;
  CONST VOID          *Source[3];
  BOOLEAN              Missing;

  Status = gBS->LocateProtocol (&gLnkHostDataProtocolGuid, nullptr, &mLnkHostData);
  if (!EFI_ERROR (Status)) {
    return EFI_SUCCESS;
  }

  CONST HOST_DATA_SECTION Sections[3] = {
    { &gLnkHostDataHob1Guid, 0, LNK_HOST_DATA_SECTION1_SIZE },
    { &gLnkHostDataHob2Guid, LNK_HOST_DATA_SECTION2_OFFSET, LNK_HOST_DATA_SECTION2_SIZE },
    { &gLnkHostDataHob3Guid, LNK_HOST_DATA_SECTION3_OFFSET, LNK_HOST_DATA_SECTION3_SIZE },
  };

  Missing = FALSE;
  for (UINTN Index = 0; Index < ARRAY_SIZE (Sections); Index++) {
    Source[Index] = FindSection (Sections[Index]);
    Missing       = (BOOLEAN)(Missing || (Source[Index] == nullptr));
  }

  if (Missing) {
    return EFI_NOT_FOUND;
  }

  Block  = 0xFFFFFFFF;
  Status = gBS->AllocatePages (AllocateMaxAddress, EfiRuntimeServicesCode, LNK_HOST_DATA_PAGES, &Block);
  if (EFI_ERROR (Status)) {
    ASSERT_EFI_ERROR (Status);
    return Status;
  }

  for (UINTN Index = 0; Index < ARRAY_SIZE (Sections); Index++) {
    CopyMem ((UINT8 *)(UINTN)Block + Sections[Index].Offset, Source[Index], Sections[Index].Size);
  }

  Handle = nullptr;
  Status = gBS->InstallProtocolInterface (&Handle, &gLnkHostDataProtocolGuid, EFI_NATIVE_INTERFACE, (VOID *)(UINTN)Block);
  if (!EFI_ERROR (Status)) {
    gBS->LocateProtocol (&gLnkHostDataProtocolGuid, nullptr, &mLnkHostData);
    return EFI_SUCCESS;
  }

  DEBUG ((DEBUG_ERROR, "[LnkHostDataLib] ERROR: cannot install the host-data protocol: %r\n", Status));
  FreeStatus = gBS->FreePages (Block, LNK_HOST_DATA_PAGES);
  if (EFI_ERROR (FreeStatus)) {
    ASSERT_EFI_ERROR (FreeStatus);
  }

  return Status;
}
