/** @file
  The HOBs CxlQemuPei makes, field by field as CxlQemuPlatform.h lays them
  out, and the protocols that count the machine's processors. Every HOB is
  the first of its name, as the driver takes it; the count of HOBs of each
  name is printed too, since a second one would go unread.
**/
extern "C" {
#include <PiDxe.h>
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/BaseLib.h>
#include <Library/HobLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/MpService.h>

extern EFI_GUID gStaticPointerTableHobGuid;
extern EFI_GUID gLnkHostDataHob1Guid;
extern EFI_GUID gLnkHostDataHob2Guid;
extern EFI_GUID gLnkHostDataHob3Guid;
extern EFI_GUID gCxlCedtHobGuid;
extern EFI_GUID gSystemInfoProtocolGuid;
}

#include <CxlQemuPlatform.h>

#include "HobProbe.h"

namespace {

/// The first HOB named Guid and its data size; prints "<Name>.hobs <count>".
CONST UINT8 *
FirstHob (
  IN CONST CHAR8    *Name,
  IN CONST EFI_GUID *Guid,
  OUT UINTN         *Size
)
{
  CONST UINT8 *First = nullptr;
  UINTN        Count = 0;

  *Size = 0;
  // The walk goes on after the first match so that Count covers duplicates. Each search starts at
  // the HOB after the current one, because a search that began at the current one would find it
  // again.
  for (VOID *Hob = GetFirstGuidHob (Guid); Hob != nullptr; Hob = GetNextGuidHob (Guid, GET_NEXT_HOB (Hob))) {
    if (Count++ == 0) {
      First = (CONST UINT8 *)GET_GUID_HOB_DATA (Hob);
      *Size = GET_GUID_HOB_DATA_SIZE (Hob);
    }
  }

  // The count is narrowed because %u takes a 32-bit argument and UINTN is wider on a 64-bit build.
  Report ("%a.hobs %u", Name, (UINT32)Count);
  // With no HOB the size line is left out, Size stays 0 and the null return tells the caller to
  // stop.
  if (First != nullptr) {
    Report ("%a.hob-size %u", Name, (UINT32)*Size);
  }

  return First;
}

// Prints the three fields as found and judges none of them. The caller must already have checked
// that the data is large enough to hold a header.
VOID
ReportHeader (
  IN CONST CHAR8           *Name,
  IN CONST CXL_QEMU_HEADER *Header
)
{
  Report ("%a.signature 0x%08x", Name, ReadUnaligned32 (&Header->Signature));
  Report ("%a.revision %u", Name, ReadUnaligned16 (&Header->Revision));
  Report ("%a.length %u", Name, ReadUnaligned16 (&Header->Length));
}

/// Whether the bytes from From up to Size are zero: "zero", or the first that is not.
VOID
ReportRest (
  IN CONST CHAR8 *Name,
  IN CONST UINT8 *Section,
  IN UINTN        From,
  IN UINTN        Size
)
{
  // Offset counts from the start of the section, not from From, so a printed byte number can be
  // looked up directly in the layout. If From is 16 and byte 20 holds 5, the line reads "rest from
  // 16: byte 20 is 0x05". With From at or past Size nothing is read and the result is "zero".
  for (UINTN Offset = From; Offset < Size; Offset++) {
    if (Section[Offset] != 0) {
      Report ("%a.rest from %u: byte %u is 0x%02x", Name, (UINT32)From, (UINT32)Offset, Section[Offset]);
      return;
    }
  }

  Report ("%a.rest from %u: zero", Name, (UINT32)From);
}

VOID
ReportStaticPointerTable (
  VOID
)
{
  UINTN        Size;
  CONST UINT8 *Data = FirstHob ("spt", &gStaticPointerTableHobGuid, &Size);
  // Nothing more is printed here because FirstHob has already told the two cases apart: a count of
  // 0 for a missing HOB, or a size line that shows it is too short.
  if ((Data == nullptr) || (Size < sizeof (CXL_QEMU_STATIC_POINTER_TABLE))) {
    return;
  }

  CONST CXL_QEMU_STATIC_POINTER_TABLE *Table = (CONST CXL_QEMU_STATIC_POINTER_TABLE *)Data;
  ReportHeader ("spt", &Table->Header);
  Report ("spt.pci-express-base 0x%lx", ReadUnaligned64 (&Table->PciExpressBase));
  Report ("spt.acpi-pm-base 0x%x", ReadUnaligned16 (&Table->AcpiPmBase));
  Report ("spt.boot-cpus %u", ReadUnaligned16 (&Table->BootCpuCount));
  Report ("spt.reserved 0x%x", ReadUnaligned32 (&Table->Reserved));
}

VOID
ReportSockets (
  VOID
)
{
  UINTN        Size;
  CONST UINT8 *Data = FirstHob ("hd1", &gLnkHostDataHob1Guid, &Size);
  // The test uses the full section size, not that of the structure, because ReportRest below reads
  // up to the section's end.
  if ((Data == nullptr) || (Size < CXL_QEMU_HOST_DATA_1_SIZE)) {
    return;
  }

  CONST CXL_QEMU_HOST_DATA_1 *Sockets = (CONST CXL_QEMU_HOST_DATA_1 *)Data;
  ReportHeader ("hd1", &Sockets->Header);
  Report ("hd1.sockets %u", ReadUnaligned16 (&Sockets->SocketCount));
  Report ("hd1.boot-cpus %u", ReadUnaligned16 (&Sockets->BootCpuCount));
  Report ("hd1.max-cpus %u", ReadUnaligned16 (&Sockets->MaxCpuCount));
  Report ("hd1.host-bridges %u", ReadUnaligned16 (&Sockets->HostBridgeCount));
  // Starts right after the named fields, so a stray value anywhere in the remainder shows up.
  ReportRest ("hd1", Data, sizeof (CXL_QEMU_HOST_DATA_1), CXL_QEMU_HOST_DATA_1_SIZE);
}

VOID
ReportHostBridges (
  VOID
)
{
  UINTN        Size;
  CONST UINT8 *Data = FirstHob ("hd2", &gLnkHostDataHob2Guid, &Size);
  if ((Data == nullptr) || (Size < CXL_QEMU_HOST_DATA_2_SIZE)) {
    return;
  }

  CONST CXL_QEMU_HOST_DATA_2 *Section = (CONST CXL_QEMU_HOST_DATA_2 *)Data;
  ReportHeader ("hd2", &Section->Header);
  UINT32 Count = ReadUnaligned32 (&Section->HostBridgeCount);
  // The raw count is printed before it is limited, so an excessive value stays visible in the
  // output.
  Report ("hd2.host-bridges %u", Count);
  Report ("hd2.reserved 0x%x", ReadUnaligned32 (&Section->Reserved));
  // A count past what the section holds is printed, not followed.
  UINT32 Shown = (Count < CXL_QEMU_MAX_HOST_BRIDGES) ? Count : (UINT32)CXL_QEMU_MAX_HOST_BRIDGES;
  // Shown, not Count, bounds the index and keeps it inside the HostBridge array.
  for (UINT32 Index = 0; Index < Shown; Index++) {
    CONST CXL_QEMU_HOST_BRIDGE *Bridge = &Section->HostBridge[Index];
    Report (
      "hd2.bridge %u uid %u version %u base 0x%lx length 0x%lx",
      Index,
      ReadUnaligned32 (&Bridge->Uid),
      ReadUnaligned32 (&Bridge->CxlVersion),
      ReadUnaligned64 (&Bridge->Base),
      ReadUnaligned64 (&Bridge->Length)
    );
  }

  // The zero check begins after the last bridge printed, so unused slots are included. With a
  // count of 1 it starts at slot 1; with a count at or above the maximum it starts behind the
  // whole array.
  ReportRest ("hd2", Data, OFFSET_OF (CXL_QEMU_HOST_DATA_2, HostBridge) + Shown * sizeof (CXL_QEMU_HOST_BRIDGE), CXL_QEMU_HOST_DATA_2_SIZE);
}

VOID
ReportLinks (
  VOID
)
{
  UINTN        Size;
  CONST UINT8 *Data = FirstHob ("hd3", &gLnkHostDataHob3Guid, &Size);
  if ((Data == nullptr) || (Size < CXL_QEMU_HOST_DATA_3_SIZE)) {
    return;
  }

  // Only the header of this section is read as fields; the bytes after it are just checked for
  // zero.
  ReportHeader ("hd3", (CONST CXL_QEMU_HEADER *)Data);
  ReportRest ("hd3", Data, sizeof (CXL_QEMU_HEADER), CXL_QEMU_HOST_DATA_3_SIZE);
}

VOID
ReportTimerFrequency (
  VOID
)
{
  UINTN        Size;
  CONST UINT8 *Data = FirstHob ("timer", &gPerformanceCounterFrequencyHobGuid, &Size);
  // The frequency is one 64-bit value, so eight bytes must be present. Otherwise there is no
  // timer.hz line, just the count and, for a short HOB, its size.
  if ((Data != nullptr) && (Size >= sizeof (UINT64))) {
    Report ("timer.hz %lu", ReadUnaligned64 ((CONST UINT64 *)Data));
  }
}

}  // namespace

VOID
ReportPlatformHobs (
  VOID
)
{
  ReportStaticPointerTable ();
  ReportSockets ();
  ReportHostBridges ();
  ReportLinks ();
  ReportTimerFrequency ();
  UINTN Size;
  // Called for the lines it prints; the returned data is not used, so the contents of this HOB are
  // not reported.
  FirstHob ("cedt-hob", &gCxlCedtHobGuid, &Size);
}

// Asks two independent sources. Status is assigned anew for the second, so a failure in the first
// half does not keep the MP counts from being printed.
VOID
ReportProcessors (
  VOID
)
{
  UINTN       Count   = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS  Status  = gBS->LocateHandleBuffer (ByProtocol, &gSystemInfoProtocolGuid, nullptr, &Count, &Handles);
  // On failure 0 is printed in place of Count, so an absent protocol reads as no handles.
  Report ("sysinfo.handles %u", EFI_ERROR (Status) ? 0 : (UINT32)Count);
  if (!EFI_ERROR (Status)) {
    VOID *Interface = nullptr;
    // A successful LocateHandleBuffer returns at least one handle, so element 0 exists. A second
    // instance would show in the count above but is not read.
    Status          = gBS->HandleProtocol (Handles[0], &gSystemInfoProtocolGuid, &Interface);
    // The handle buffer belongs to the caller and is released once its first element has been
    // used. Interface does not point into it and stays usable below.
    gBS->FreePool (Handles);
    if (!EFI_ERROR (Status) && (Interface != nullptr)) {
      CONST CXL_QEMU_SYSTEM_INFO *Info = (CONST CXL_QEMU_SYSTEM_INFO *)Interface;
      Report ("sysinfo.revision 0x%lx", ReadUnaligned64 (&Info->Revision));
      Report ("sysinfo.boot-cpus %u", ReadUnaligned16 (&Info->BootCpuCount));
      Report ("sysinfo.max-cpus %u", ReadUnaligned16 (&Info->MaxCpuCount));
      Report ("sysinfo.reserved 0x%x", ReadUnaligned32 (&Info->Reserved));
    }
  }

  // The processors the firmware started: counted by their own wake-up, not by fw_cfg.
  EFI_MP_SERVICES_PROTOCOL *Mp  = nullptr;
  UINTN                     All = 0, Enabled = 0;
  Status = gBS->LocateProtocol (&gEfiMpServiceProtocolGuid, nullptr, (VOID **)&Mp);
  // Mp is called only if it was located. Either failure ends up in Status, so the single test
  // below reports both.
  if (!EFI_ERROR (Status)) {
    Status = Mp->GetNumberOfProcessors (Mp, &All, &Enabled);
  }

  if (EFI_ERROR (Status)) {
    Report ("mp.processors none: %r", Status);
  } else {
    Report ("mp.processors %u enabled %u", (UINT32)All, (UINT32)Enabled);
  }
}
