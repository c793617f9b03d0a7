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
  UINT8  *Cedt;  ///< the platform's CEDT (fw_cfg PLATFORM_CEDT_FILE), or NULL
  UINT32  CedtLength;
  UINT8  *Qtg;  ///< the platform's QTG table (fw_cfg PLATFORM_QTG_FILE), or NULL
  UINT32  QtgCount;
  BOOLEAN QtgRefused;    ///< the file is there and no QTG table: no CEDT HOB
  UINT16  AcpiPmBase;    ///< the ACPI PM I/O block, 0 when it is not decoded
  UINT16  BootCpuCount;  ///< fw_cfg's CPU count
  UINT16  MaxCpuCount;   ///< the possible CPUs (PcdCpuMaxLogicalProcessorNumber)
};

/**
  Reads the platform's CEDT from fw_cfg PLATFORM_CEDT_FILE into pool: a CEDT
  header whose length is the file's, then its subtables (the CEDT HOB's
  fill walks them).

  @retval EFI_SUCCESS           *Cedt is the table, *Length its bytes.
  @retval EFI_NOT_FOUND         No fw_cfg, or no such file: no CXL windows.
  @retval EFI_VOLUME_CORRUPTED  The file is no CEDT (PlatformCedtRefusal), or
                                of under CEDT_HEADER_SIZE or over
                                PLATFORM_CEDT_MAX_SIZE bytes.
  @retval EFI_OUT_OF_RESOURCES  No pool for the table.
**/
EFI_STATUS
ReadPlatformCedt (
  OUT UINT8 **Cedt,
  OUT UINT32 *Length
);

/**
  Reads the platform's QTG table from fw_cfg PLATFORM_QTG_FILE into pool.

  @retval EFI_SUCCESS           *Qtg holds *Count bandwidths.
  @retval EFI_NOT_FOUND         No fw_cfg, or no such file: the CEDT HOB's
                                own fill.
  @retval EFI_VOLUME_CORRUPTED  The file is no QTG table (PlatformQtgRefusal),
                                said in one line.
  @retval EFI_OUT_OF_RESOURCES  No pool for it.
**/
EFI_STATUS
ReadPlatformQtg (
  OUT UINT8 **Qtg,
  OUT UINT32 *Count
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
