/** @file
  CxlQemuAcpiDxe: gives an OS the platform's QoS answers: an SSDT whose
  \_SB.CXLM._DSM answers the QTG query over the CEDT HOB's QTG table, and
  the performance data of the CXL host bridges fw_cfg opt/cxl/generic-ports
  names: QEMU's SRAT, in its place, with one generic port per bridge, and an
  HMAT from the CPUs to those ports.

  The trigger is the ready-to-boot event group: OVMF has installed QEMU's
  tables by then. It may be signalled again for a later boot option; the
  tables are installed once.
**/
extern "C" {
#include <Uefi.h>
#include <Guid/EventGroup.h>
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/QemuFwCfgLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AcpiSystemDescriptionTable.h>
#include <Protocol/AcpiTable.h>

EFI_STATUS EFIAPI CxlQemuAcpiDxeEntry (IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
}

#include <Guid/CxlCedtHob.h>

#include "PerformanceTables.h"
#include "QtgSsdt.h"

namespace {

constexpr CHAR8 kGenericPortsFile[] = "opt/cxl/generic-ports";

EFI_EVENT mReadyToBoot = nullptr;
BOOLEAN   mRan         = FALSE;

/// The records of opt/cxl/generic-ports; FALSE, with its line, when QEMU
/// has no such file or it is refused.
BOOLEAN
ReadGenericPorts (
  OUT GENERIC_PORTS *Ports
)
{
  FIRMWARE_CONFIG_ITEM Item;
  UINTN                Size;
  UINT8                Bytes[GENERIC_PORT_MAX_COUNT * GENERIC_PORT_RECORD_SIZE];

  if (!QemuFwCfgIsAvailable () || RETURN_ERROR (QemuFwCfgFindFile (kGenericPortsFile, &Item, &Size))) {
    DEBUG ((DEBUG_INFO, "CxlQemuAcpiDxe: fw_cfg has no %a: QEMU's SRAT stays, no HMAT\n", kGenericPortsFile));
    return FALSE;
  }

  // A file past the largest list is refused on its size alone, unread.
  CONST UINT8 *Read = nullptr;
  if (Size <= sizeof (Bytes)) {
    QemuFwCfgSelectItem (Item);
    QemuFwCfgReadBytes (Size, Bytes);
    Read = Bytes;
  }

  CONST CHAR8 *Reason = GenericPortsParse (Read, Size, Ports);
  if (Reason != nullptr) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: fw_cfg %a (%Lu bytes) is no generic-port list: %a\n", kGenericPortsFile, (UINT64)Size, Reason));
    return FALSE;
  }

  return TRUE;
}

/// QEMU's SRAT and its key; FALSE, with its line, when there is not
/// exactly one (an OS takes the first, and QEMU without -numa has none).
BOOLEAN
FindQemuSrat (
  IN EFI_ACPI_SDT_PROTOCOL *Sdt,
  OUT EFI_ACPI_SDT_HEADER **Srat,
  OUT UINTN                *Key
)
{
  EFI_ACPI_SDT_HEADER   *Table;
  EFI_ACPI_TABLE_VERSION Version;
  UINTN                  TableKey;
  UINTN                  Found = 0;

  for (UINTN Index = 0; !EFI_ERROR (Sdt->GetAcpiTable (Index, &Table, &Version, &TableKey)); Index++) {
    if (Table->Signature == EFI_ACPI_6_5_SYSTEM_RESOURCE_AFFINITY_TABLE_SIGNATURE) {
      if (Found == 0) {
        *Srat = Table;
        *Key  = TableKey;
      }

      Found++;
    }
  }

  if (Found == 0) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: the firmware installed no SRAT (QEMU makes one with -numa): the generic ports of %a get no SRAT and no HMAT\n", kGenericPortsFile));
  } else if (Found > 1) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: the firmware installed %Lu SRATs: none is replaced, no HMAT\n", (UINT64)Found));
  }

  return Found == 1;
}

/// Installs the merged SRAT before QEMU's goes, so that a refusal at
/// either step leaves an OS one SRAT. TRUE when ours is the one.
BOOLEAN
ReplaceSrat (
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable,
  IN UINTN                    QemuKey,
  IN UINT8                   *Merged,
  IN CONST SRAT_MERGE        &Merge,
  IN UINT32                   Ports
)
{
  UINTN      OurKey;
  EFI_STATUS Status = AcpiTable->InstallAcpiTable (AcpiTable, Merged, Merge.Size, &OurKey);
  if (!EFI_ERROR (Status)) {
    Status = AcpiTable->UninstallAcpiTable (AcpiTable, QemuKey);
    if (EFI_ERROR (Status)) {
      // QEMU's would come first in the XSDT: take ours back.
      AcpiTable->UninstallAcpiTable (AcpiTable, OurKey);
    }
  }

  DEBUG ((EFI_ERROR (Status) ? DEBUG_ERROR : DEBUG_INFO, "CxlQemuAcpiDxe: SRAT of %u bytes with %u generic ports: %r\n", Merge.Size, Ports, Status));
  return !EFI_ERROR (Status);
}

/// The SSDT over the CEDT HOB's QTG table: the table the driver's
/// GetQtqId answers from, so the OS's query gets the same ids. Without the
/// HOB (no CXL, or a CEDT the PEIM refused) there is nothing to answer from.
VOID
InstallQtgSsdt (
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable
)
{
  CONST EFI_HOB_GUID_TYPE *Hob = (CONST EFI_HOB_GUID_TYPE *)GetFirstGuidHob (&gCxlCedtHobGuid);
  if (Hob == nullptr) {
    DEBUG ((DEBUG_INFO, "CxlQemuAcpiDxe: no CEDT HOB: no QTG SSDT\n"));
    return;
  }

  CONST CXL_CEDT_HOB_DATA *Data  = (CONST CXL_CEDT_HOB_DATA *)GET_GUID_HOB_DATA (Hob);
  UINTN                    Size  = GET_GUID_HOB_DATA_SIZE (Hob);
  UINT8                    Count = (Size >= sizeof (CXL_CEDT_HOB_DATA)) ? Data->QtgTableCount : 0;
  if ((Size < sizeof (CXL_CEDT_HOB_DATA)) || (Size < CXL_CEDT_HOB_DATA_SIZE (Count))) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: the CEDT HOB's %Lu bytes hold no QTG table: no QTG SSDT\n", (UINT64)Size));
    return;
  }

  UINT32                    Bandwidths[MAX_UINT8];
  CONST CXL_CEDT_QTG_ENTRY *Table = CXL_CEDT_QTG_TABLE (Data);
  for (UINTN Index = 0; Index < Count; Index++) {
    Bandwidths[Index] = ReadUnaligned32 (&Table[Index].Bandwidth);
  }

  UINT8      Ssdt[QTG_SSDT_MAX_SIZE];
  UINTN      Key;
  UINT32     Length = QtgSsdtBuild (Bandwidths, Count, Ssdt, sizeof (Ssdt));
  EFI_STATUS Status = (Length == 0) ? EFI_BUFFER_TOO_SMALL : AcpiTable->InstallAcpiTable (AcpiTable, Ssdt, Length, &Key);
  DEBUG ((EFI_ERROR (Status) ? DEBUG_ERROR : DEBUG_INFO, "CxlQemuAcpiDxe: SSDT of %u bytes, \\_SB.CXLM._DSM over %u QTGs: %r\n", Length, Count, Status));
}

VOID
InstallPerformanceTables (
  IN EFI_ACPI_SDT_PROTOCOL   *Sdt,
  IN EFI_ACPI_TABLE_PROTOCOL *AcpiTable
)
{
  GENERIC_PORTS        Ports;
  EFI_ACPI_SDT_HEADER *Srat;
  UINTN                SratKey;
  SRAT_MERGE           Merge;

  if (!ReadGenericPorts (&Ports)) {
    return;
  }

  if (!FindQemuSrat (Sdt, &Srat, &SratKey)) {
    return;
  }

  // A first pass checks QEMU's table and gives the merged size.
  CONST CHAR8 *Reason = SratMerge ((CONST UINT8 *)Srat, Srat->Length, &Ports, nullptr, 0, &Merge);
  UINT8       *Merged = (Reason == nullptr) || (Merge.Size == 0) ? nullptr : (UINT8 *)AllocatePool (Merge.Size);
  if (Merged != nullptr) {
    Reason = SratMerge ((CONST UINT8 *)Srat, Srat->Length, &Ports, Merged, Merge.Size, &Merge);
  } else if (Merge.Size != 0) {
    Reason = "no pool for the merged table";
  }

  if (Reason != nullptr) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: QEMU's SRAT (%u bytes) takes no generic port: %a: no HMAT\n", Srat->Length, Reason));
    if (Merged != nullptr) {
      FreePool (Merged);
    }

    return;
  }

  BOOLEAN Replaced = ReplaceSrat (AcpiTable, SratKey, Merged, Merge, Ports.Count);
  FreePool (Merged);
  if (!Replaced) {
    return;
  }

  UINT8      Hmat[HMAT_MAX_SIZE];
  UINTN      HmatKey;
  UINT32     Size   = HmatBuild (&Ports, PERFORMANCE_INITIATOR_DOMAIN, Merge.FirstPortDomain, Hmat, sizeof (Hmat));
  EFI_STATUS Status = (Size == 0) ? EFI_BUFFER_TOO_SMALL : AcpiTable->InstallAcpiTable (AcpiTable, Hmat, Size, &HmatKey);
  DEBUG ((EFI_ERROR (Status) ? DEBUG_ERROR : DEBUG_INFO, "CxlQemuAcpiDxe: HMAT of %u bytes: %r\n", Size, Status));
}

VOID EFIAPI
CxlQemuAcpiReadyToBoot (
  IN EFI_EVENT Event,
  IN VOID     *Context
)
{
  if (mRan) {
    return;
  }

  mRan = TRUE;
  gBS->CloseEvent (mReadyToBoot);
  mReadyToBoot = nullptr;

  EFI_ACPI_SDT_PROTOCOL   *Sdt;
  EFI_ACPI_TABLE_PROTOCOL *AcpiTable;
  if (EFI_ERROR (gBS->LocateProtocol (&gEfiAcpiSdtProtocolGuid, nullptr, (VOID **)&Sdt)) || EFI_ERROR (gBS->LocateProtocol (&gEfiAcpiTableProtocolGuid, nullptr, (VOID **)&AcpiTable)))
  {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: no ACPI table protocols: no QTG SSDT, no generic port, no HMAT\n"));
    return;
  }

  InstallQtgSsdt (AcpiTable);
  InstallPerformanceTables (Sdt, AcpiTable);
}

}  // namespace

EFI_STATUS
EFIAPI
CxlQemuAcpiDxeEntry (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  EFI_STATUS Status = gBS->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CxlQemuAcpiReadyToBoot, nullptr, &gEfiEventReadyToBootGuid, &mReadyToBoot);
  if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuAcpiDxe: ERROR: ready-to-boot event: %r\n", Status));
  }

  return Status;
}
