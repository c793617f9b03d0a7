/** @file
  CxlQemuPei's entry: reads what QEMU says about the machine once, then
  runs each HOB's producer in turn. A producer that cannot make its HOB
  logs why and leaves it out; the others still run, so the driver meets
  exactly the inputs this machine can give.
**/
extern "C" {
#include <IndustryStandard/Pci22.h>
#include <IndustryStandard/Q35MchIch9.h>
#include <Library/DebugLib.h>
#include <Library/PcdLib.h>
#include <Library/PciLib.h>
#include <Library/QemuFwCfgLib.h>

EFI_STATUS EFIAPI CxlQemuPeiEntry (IN EFI_PEI_FILE_HANDLE FileHandle, IN CONST EFI_PEI_SERVICES **PeiServices);
}

#include "CxlQemuPei.h"

namespace {

// The device id of q35's host bridge, where the LPC bridge below decodes the PM block.
constexpr UINT16 Q35_HOST_BRIDGE_DEVICE_ID = 0x29C0;

struct PRODUCER {
  CONST CHAR8 *Name;
  EFI_STATUS (*Produce)
  (CONST CXL_QEMU_MACHINE &Machine);
};

constexpr PRODUCER mProducers[] = {
  { "CEDT HOB", ProduceCedtHob },
  { "timer-frequency HOB", ProduceTimerFrequencyHob },
  { "print-level HOB", ProducePrintLevelHob },
  { "static pointer table HOB", ProduceStaticPointerTableHob },
  { "host-data HOBs", ProduceHostDataHobs },
};

/// The ACPI PM I/O base q35's LPC bridge decodes; 0 on another board or with ACPI I/O off.
UINT16
DecodedAcpiPmBase (
  VOID
)
{
  if (PciRead16 (PCI_LIB_ADDRESS (0, 0, 0, PCI_DEVICE_ID_OFFSET)) != Q35_HOST_BRIDGE_DEVICE_ID) {
    return 0;
  }

  if ((PciRead8 (POWER_MGMT_REGISTER_Q35 (ICH9_ACPI_CNTL)) & ICH9_ACPI_CNTL_ACPI_EN) == 0) {
    return 0;
  }

  return (UINT16)(PciRead32 (POWER_MGMT_REGISTER_Q35 (ICH9_PMBASE)) & ICH9_PMBASE_MASK);
}

}  // namespace

EFI_STATUS
EFIAPI
CxlQemuPeiEntry (
  IN EFI_PEI_FILE_HANDLE      FileHandle,
  IN CONST EFI_PEI_SERVICES **PeiServices
)
{
  CXL_QEMU_MACHINE Machine = {};
  EFI_STATUS       Status;

  Machine.AcpiPmBase = DecodedAcpiPmBase ();
  if (QemuFwCfgIsAvailable ()) {
    QemuFwCfgSelectItem (QemuFwCfgItemSmpCpuCount);
    Machine.BootCpuCount = QemuFwCfgRead16 ();
  }

  // Not fw_cfg's "maximum CPU count": that is QEMU's APIC ID bound, the last
  // possible CPU's APIC ID + 1, more than the CPUs when the topology leaves
  // IDs out (-smp 2,sockets=2,cores=3,maxcpus=6 gives 7). PlatformPei counts
  // the possible CPUs in QEMU's CPU hotplug registers and sets this PCD for
  // the CPU drivers before it installs the memory this PEIM waits for.
  Machine.MaxCpuCount = (UINT16)MIN (PcdGet32 (PcdCpuMaxLogicalProcessorNumber), MAX_UINT16);

  Status = ReadPlatformCedt (&Machine.Cedt, &Machine.CedtLength);
  if (Status == EFI_NOT_FOUND) {
    DEBUG ((DEBUG_INFO, "CxlQemuPei: fw_cfg has no %a (no CXL host bridge or window)\n", PLATFORM_CEDT_FILE));
  } else if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: the platform's CEDT cannot be read: %r\n", Status));
  }

  // Its refusal is said in its own line; the CEDT HOB's producer then makes none.
  Status             = ReadPlatformQtg (&Machine.Qtg, &Machine.QtgCount);
  Machine.QtgRefused = (Status == EFI_VOLUME_CORRUPTED);
  if (EFI_ERROR (Status) && (Status != EFI_NOT_FOUND) && !Machine.QtgRefused) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: the platform's QTG table cannot be read: %r\n", Status));
  }

  for (CONST PRODUCER &Producer : mProducers) {
    Status = Producer.Produce (Machine);
    if (EFI_ERROR (Status)) {
      DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: no %a: %r\n", Producer.Name, Status));
    }
  }

  return EFI_SUCCESS;
}
