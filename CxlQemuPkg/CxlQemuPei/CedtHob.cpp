/** @file
  The CXL CEDT HOB from the platform's CEDT (CedtWalk.cpp fills its payload). A
  window the HOB cannot hold, or a table that cannot be walked, leaves the
  HOB out altogether: a HOB missing one of the machine's windows would tell the OS
  of another machine.
**/
extern "C" {
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
}

#include "CxlQemuPei.h"

EFI_STATUS
ProduceCedtHob (
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  CEDT_HOB_FILL Fill;

  if (Machine.Cedt == nullptr) {
    // The driver then says its HOB is not ready: this machine has no CXL windows.
    return EFI_SUCCESS;
  }

  // A QTG table that is none (its line said why) leaves the HOB out, as a junk CEDT does:
  // the driver would answer for groups the platform did not give.
  if (Machine.QtgRefused) {
    return EFI_SUCCESS;
  }

  PLATFORM_QTG_TABLE        Platform = { Machine.Qtg, Machine.QtgCount };
  CONST PLATFORM_QTG_TABLE *Qtg      = (Machine.Qtg != nullptr) ? &Platform : nullptr;
  UINTN                     Size     = CXL_CEDT_HOB_DATA_SIZE (CedtHobQtgCount (Machine.Cedt, Machine.CedtLength, Qtg));
  CXL_CEDT_HOB_DATA        *Hob      = (CXL_CEDT_HOB_DATA *)AllocateZeroPool (Size);
  if (Hob == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  EFI_STATUS Status = FillCedtHobPayload (Machine.Cedt, Machine.CedtLength, PcdGet32 (PcdCxlQemuQtgBandwidth), Qtg, Hob, &Fill);
  if (Status == EFI_UNSUPPORTED) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: CFMWS %u: %a: no CEDT HOB\n", Fill.Windows, Fill.Refusal));
  } else if (EFI_ERROR (Status)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: the CEDT's subtable at offset %u is malformed: no CEDT HOB\n", Fill.Offset));
  } else if (BuildGuidDataHob (&gCxlCedtHobGuid, Hob, Size) == nullptr) {
    Status = EFI_OUT_OF_RESOURCES;
  } else {
    DEBUG ((DEBUG_INFO, "CxlQemuPei: CEDT HOB: %u windows, %u QTGs\n", Fill.Windows, Fill.Qtgs));
  }

  FreePool (Hob);
  return Status;
}
