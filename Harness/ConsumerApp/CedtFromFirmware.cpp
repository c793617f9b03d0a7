/** @file
  The consumer as the pre-DXE producer of the CEDT HOB's windows: when the
  plan asks, the CFMWS subtables of the firmware's own CEDT (RSDP -> XSDT ->
  CEDT) fill the plan's CEDT HOB, already in the HOB list the driver will
  read, before the driver loads (CedtHobWindows.cpp does the filling).
**/
extern "C" {
#include <Guid/CxlCedtHob.h>
#include <Guid/HobList.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Pi/PiHob.h>
}

#include <Library/CedtBuilderLib.h>
#include <CxlRunPlan.h>

#include "ConsumerAcpi.h"
#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr UINTN MAX_HOB_COUNT = 0x10000;
constexpr CHAR8 STAGE[]       = "cedt-from-firmware";

EFI_GUID mAcpi20TableGuid = CONSUMER_ACPI_20_TABLE_GUID;

/// The CEDT HOB's payload in the installed list, when it holds the fixed part.
CXL_CEDT_HOB_DATA *
FindCedtHob (
  VOID
)
{
  UINT8 *Hob = (UINT8 *)FindConfigurationTable (&gEfiHobListGuid);

  for (UINTN Walked = 0; (Hob != nullptr) && (Walked < MAX_HOB_COUNT); Walked++) {
    UINT16 Type   = ReadUnaligned16 ((CONST UINT16 *)Hob);
    UINT16 Length = ReadUnaligned16 ((CONST UINT16 *)(Hob + 2));
    if ((Type == EFI_HOB_TYPE_END_OF_HOB_LIST) || (Length < sizeof (EFI_HOB_GENERIC_HEADER))) {
      break;
    }

    if ((Type == EFI_HOB_TYPE_GUID_EXTENSION) && (Length >= sizeof (EFI_HOB_GUID_TYPE) + sizeof (CXL_CEDT_HOB_DATA)) && CompareGuid ((CONST EFI_GUID *)(Hob + sizeof (EFI_HOB_GENERIC_HEADER)), &gCxlCedtHobGuid))
    {
      return (CXL_CEDT_HOB_DATA *)(Hob + sizeof (EFI_HOB_GUID_TYPE));
    }

    Hob += Length;
  }

  return nullptr;
}

}  // namespace

EFI_STATUS
FillCedtHobFromFirmware (
  IN OUT CONSUMER_RUN &Run
)
{
  CONST PLAN_RECORD *Placement = PlanLast (Run.Plan, CXL_RUN_PLAN_CEDT_FROM_FIRMWARE);
  CONST UINT8       *Cedt;
  UINT32             Length;
  CONST CHAR8       *Why;
  CHAR8              Message[160];

  if (Placement == nullptr) {
    return EFI_SUCCESS;
  }

  CXL_CEDT_HOB_DATA *Hob = FindCedtHob ();
  if (Hob == nullptr) {
    ReportError (STAGE, EFI_NOT_FOUND, "the HOB list has no CEDT HOB to fill");
    return EFI_NOT_FOUND;
  }

  Why = FindAcpiTable (FindConfigurationTable (&mAcpi20TableGuid), CEDT_SIGNATURE, &Cedt, &Length);
  if (Why != nullptr) {
    AsciiSPrint (Message, sizeof (Message), "no usable CEDT: %a", Why);
    ReportError (STAGE, EFI_NOT_FOUND, Message);
    return EFI_NOT_FOUND;
  }

  return FillCedtHobWindows (Cedt, Length, Placement->Data, Placement->Length, Hob);
}
