/** @file
  CxlQemuPei's pieces: what QEMU's configuration says, read once by the
  entry, and one producer per HOB (or group of HOBs).
**/
#ifndef CXL_QEMU_PEI_H_
#define CXL_QEMU_PEI_H_

extern "C" {
#include <PiPei.h>
}

#include "CedtWalk.h"

/// What the producers read from QEMU, once.
struct CXL_QEMU_MACHINE {
  UINT8 *Cedt;  ///< QEMU's CEDT as fw_cfg gives it, or NULL
  UINT32 CedtLength;
  UINT16 AcpiPmBase;    ///< the ACPI PM I/O block, 0 when it is not decoded
  UINT16 BootCpuCount;  ///< fw_cfg's CPU count
  UINT16 MaxCpuCount;   ///< fw_cfg's most CPUs
};

/**
  Finds QEMU's CEDT among the tables fw_cfg offers, by the table-loader's
  checksum commands (each names one table's start and length), and reads it
  into pool. The checksum itself is not required: the loader fills it in.

  @retval EFI_SUCCESS           *Cedt is the table, *Length its bytes.
  @retval EFI_NOT_FOUND         No fw_cfg, no tables, or no CEDT among them.
  @retval EFI_VOLUME_CORRUPTED  The loader or the table's header is malformed.
  @retval EFI_OUT_OF_RESOURCES  No pool for the table.
**/
EFI_STATUS
ReadQemuCedt (
  OUT UINT8 **Cedt,
  OUT UINT32 *Length
);

EFI_STATUS
ProduceCedtHob (
  IN CONST CXL_QEMU_MACHINE &Machine
);

EFI_STATUS
ProduceTimerFrequencyHob (
  IN CONST CXL_QEMU_MACHINE &Machine
);

EFI_STATUS
ProducePrintLevelHob (
  IN CONST CXL_QEMU_MACHINE &Machine
);

EFI_STATUS
ProduceStaticPointerTableHob (
  IN CONST CXL_QEMU_MACHINE &Machine
);

EFI_STATUS
ProduceHostDataHobs (
  IN CONST CXL_QEMU_MACHINE &Machine
);

#endif  // CXL_QEMU_PEI_H_
