/** @file
  The HOBs whose contents the driver leaves to the platform: the print
  level it prints at, the static pointer table and the three host-data
  sections (CxlQemuPlatform.h lays them out; the package README says why
  they hold what they hold). The GUIDs come from the module's AutoGen.h.
**/
extern "C" {
#include <Guid/PrintErrorLevelHob.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PcdLib.h>
#include <Library/QemuFwCfgLib.h>
}

#include <CxlQemuPlatform.h>

#include "CxlQemuPei.h"

namespace {

constexpr CHAR8 PRINT_LEVEL_FILE[] = "opt/cxl/print-level";
// "0xFFFFFFFF" or "4294967295", and a newline an editor may leave.
constexpr UINTN MAX_LEVEL_TEXT = 11;

/// The level QEMU's -fw_cfg name=opt/cxl/print-level,string=<n> gives, when it is a 32-bit number.
BOOLEAN
ConfiguredPrintLevel (
  OUT UINT32 *Level
)
{
  FIRMWARE_CONFIG_ITEM Item;
  UINTN                Size;
  CHAR8                Text[MAX_LEVEL_TEXT + 1];
  CHAR8               *End = nullptr;
  UINT64               Value;
  RETURN_STATUS        Status;

  if (!QemuFwCfgIsAvailable () || RETURN_ERROR (QemuFwCfgFindFile (PRINT_LEVEL_FILE, &Item, &Size))) {
    return FALSE;
  }

  if ((Size == 0) || (Size > MAX_LEVEL_TEXT)) {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: %a is %Lu bytes, no 32-bit number: the build's level instead\n", PRINT_LEVEL_FILE, (UINT64)Size));
    return FALSE;
  }

  QemuFwCfgSelectItem (Item);
  QemuFwCfgReadBytes (Size, Text);
  Text[Size] = '\0';
  if (Text[Size - 1] == '\n') {
    Text[--Size] = '\0';
  }

  BOOLEAN Hex = (BOOLEAN)((Size > 2) && (Text[0] == '0') && ((Text[1] == 'x') || (Text[1] == 'X')));
  Status      = Hex ? AsciiStrHexToUint64S (Text, &End, &Value) : AsciiStrDecimalToUint64S (Text, &End, &Value);
  // Every byte a digit: no sign, space, embedded NUL or trailing text.
  if ((Size == 0) || (AsciiStrLen (Text) != Size) || (Text[0] < '0') || (Text[0] > '9') || RETURN_ERROR (Status) || (End != Text + Size) || (Value > MAX_UINT32))
  {
    DEBUG ((DEBUG_ERROR, "CxlQemuPei: ERROR: %a holds no 32-bit number: the build's level instead\n", PRINT_LEVEL_FILE));
    return FALSE;
  }

  *Level = (UINT32)Value;
  return TRUE;
}

/// A host-data section of Size bytes, zero past what Fill writes, as a GUID HOB.
EFI_STATUS
BuildSection (
  IN CONST EFI_GUID         *Guid,
  IN UINTN                   Size,
  IN UINT32                  Signature,
  IN                         VOID (*Fill) (VOID *Section, CONST CXL_QEMU_MACHINE &Machine),
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  VOID *Section = BuildGuidHob (Guid, Size);
  if (Section == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  ZeroMem (Section, Size);
  CXL_QEMU_HEADER *Header = (CXL_QEMU_HEADER *)Section;
  WriteUnaligned32 (&Header->Signature, Signature);
  WriteUnaligned16 (&Header->Revision, CXL_QEMU_REVISION);
  WriteUnaligned16 (&Header->Length, (UINT16)Size);
  if (Fill != nullptr) {
    Fill (Section, Machine);
  }

  return EFI_SUCCESS;
}

/// The CXL host bridges, in the platform CEDT's order, up to what section 2 holds.
UINT32
FillHostBridges (
  OUT CXL_QEMU_HOST_BRIDGE  *Bridges OPTIONAL,
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  CEDT_WALK     Walk;
  CEDT_SUBTABLE Subtable;
  UINT32        Count = 0;

  // The walk hands out no CHBS shorter than CEDT_CHBS_SIZE.
  if ((Machine.Cedt == nullptr) || (CedtWalkStart (Machine.Cedt, Machine.CedtLength, &Walk) != EFI_SUCCESS)) {
    return 0;
  }

  while (CedtWalkNext (&Walk, &Subtable) == EFI_SUCCESS) {
    if ((Subtable.Bytes[0] != CEDT_TYPE_CHBS) || (Count == CXL_QEMU_MAX_HOST_BRIDGES)) {
      continue;
    }

    CONST UINT8 *Chbs = Subtable.Bytes;
    if (Bridges != nullptr) {
      WriteUnaligned32 (&Bridges[Count].Uid, ReadUnaligned32 ((CONST UINT32 *)(Chbs + 4)));
      WriteUnaligned32 (&Bridges[Count].CxlVersion, ReadUnaligned32 ((CONST UINT32 *)(Chbs + 8)));
      WriteUnaligned64 (&Bridges[Count].Base, ReadUnaligned64 ((CONST UINT64 *)(Chbs + 16)));
      WriteUnaligned64 (&Bridges[Count].Length, ReadUnaligned64 ((CONST UINT64 *)(Chbs + 24)));
    }

    Count++;
  }

  return Count;
}

VOID
FillSockets (
  VOID                   *Section,
  CONST CXL_QEMU_MACHINE &Machine
)
{
  CXL_QEMU_HOST_DATA_1 *Sockets = (CXL_QEMU_HOST_DATA_1 *)Section;
  WriteUnaligned16 (&Sockets->SocketCount, 1);
  WriteUnaligned16 (&Sockets->BootCpuCount, Machine.BootCpuCount);
  WriteUnaligned16 (&Sockets->MaxCpuCount, Machine.MaxCpuCount);
  WriteUnaligned16 (&Sockets->HostBridgeCount, (UINT16)FillHostBridges (nullptr, Machine));
}

VOID
FillHostBridgeSection (
  VOID                   *Section,
  CONST CXL_QEMU_MACHINE &Machine
)
{
  CXL_QEMU_HOST_DATA_2 *Bridges = (CXL_QEMU_HOST_DATA_2 *)Section;
  WriteUnaligned32 (&Bridges->HostBridgeCount, FillHostBridges (Bridges->HostBridge, Machine));
}

}  // namespace

EFI_STATUS
ProducePrintLevelHob (
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  UINT32 Level = PcdGet32 (PcdCxlQemuPrintErrorLevel);
  ConfiguredPrintLevel (&Level);

  // Bit 63 clear: the HOB holds a level, in bits 0 to 31.
  UINT64 Data = Level;
  if (BuildGuidDataHob (&gPrintErrorLevelHobGuid, &Data, sizeof (Data)) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  DEBUG ((DEBUG_INFO, "CxlQemuPei: print-level HOB: 0x%08x\n", Level));
  return EFI_SUCCESS;
}

EFI_STATUS
ProduceStaticPointerTableHob (
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  CXL_QEMU_STATIC_POINTER_TABLE Table;

  ZeroMem (&Table, sizeof (Table));
  Table.Header.Signature = CXL_QEMU_STATIC_POINTER_TABLE_SIGNATURE;
  Table.Header.Revision  = CXL_QEMU_REVISION;
  Table.Header.Length    = sizeof (Table);
  Table.PciExpressBase   = PcdGet64 (PcdPciExpressBaseAddress);
  Table.AcpiPmBase       = Machine.AcpiPmBase;
  Table.BootCpuCount     = Machine.BootCpuCount;
  if (BuildGuidDataHob (&gStaticPointerTableHobGuid, &Table, sizeof (Table)) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  return EFI_SUCCESS;
}

EFI_STATUS
ProduceHostDataHobs (
  IN CONST CXL_QEMU_MACHINE &Machine
)
{
  EFI_STATUS Status;

  Status = BuildSection (&gLnkHostDataHob1Guid, CXL_QEMU_HOST_DATA_1_SIZE, CXL_QEMU_HOST_DATA_1_SIGNATURE, FillSockets, Machine);
  if (!EFI_ERROR (Status)) {
    Status = BuildSection (&gLnkHostDataHob2Guid, CXL_QEMU_HOST_DATA_2_SIZE, CXL_QEMU_HOST_DATA_2_SIGNATURE, FillHostBridgeSection, Machine);
  }

  if (!EFI_ERROR (Status)) {
    // No socket interconnect, no links to describe: the header alone.
    Status = BuildSection (&gLnkHostDataHob3Guid, CXL_QEMU_HOST_DATA_3_SIZE, CXL_QEMU_HOST_DATA_3_SIGNATURE, nullptr, Machine);
  }

  return Status;
}
