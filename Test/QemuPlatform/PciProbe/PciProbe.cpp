/** @file
  Walks every bus, device and function of the PCI Express configuration
  window with PciExpressRead16/32 and prints one line per function that
  answers, then powers the machine off so that the boot ends:

    PciProbe: window 0x00000000E0000000
    PciProbe: 00:00.0 8086:29C0 class 060000
    PciProbe: 10 functions
    PciProbe: done

  Each function's IDs are read a second time through the PciLib forms; a
  disagreement is its own ERROR line, since both must reach the same
  register.
**/
extern "C" {
#include <Uefi.h>
#include <Library/PcdLib.h>
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
}

namespace {

//
// Configuration header registers read here.
//
constexpr UINTN  PciIdOffset       = 0x00;  // vendor (15:0), device (31:16)
constexpr UINTN  PciRevisionOffset = 0x08;  // revision (7:0), class code (31:8)
constexpr UINTN  PciHeaderTypeWord = 0x0E;  // header type (7:0), BIST (15:8)
constexpr UINT16 PciMultiFunction  = 0x0080;
constexpr UINT32 PciBusCount       = 256;
constexpr UINT32 PciDeviceCount    = 32;
constexpr UINT32 PciFunctionCount  = 8;

/**
  Prints one function's line, and an ERROR line when PciLib disagrees.

  @return TRUE when the function answers.
**/
BOOLEAN
PciProbeFunction (
  IN UINT32 Bus,
  IN UINT32 Device,
  IN UINT32 Function
)
{
  UINT16 VendorId = PciExpressRead16 (PCI_EXPRESS_LIB_ADDRESS (Bus, Device, Function, PciIdOffset));
  // All-ones is what an absent function reads. Zero is kept: QEMU's CXL
  // host bridge devices answer with vendor 0.
  if (VendorId == 0xFFFF) {
    return FALSE;
  }

  UINT32 Ids      = PciExpressRead32 (PCI_EXPRESS_LIB_ADDRESS (Bus, Device, Function, PciIdOffset));
  UINT32 Revision = PciExpressRead32 (PCI_EXPRESS_LIB_ADDRESS (Bus, Device, Function, PciRevisionOffset));
  AsciiPrint (
    "PciProbe: %02x:%02x.%x %04x:%04x class %06x\r\n",
    Bus,
    Device,
    Function,
    VendorId,
    Ids >> 16,
    Revision >> 8
  );

  UINT16 LibVendorId = PciRead16 (PCI_LIB_ADDRESS (Bus, Device, Function, PciIdOffset));
  UINT32 LibIds      = PciRead32 (PCI_LIB_ADDRESS (Bus, Device, Function, PciIdOffset));
  if ((LibVendorId != VendorId) || (LibIds != Ids)) {
    AsciiPrint (
      "PciProbe: ERROR: %02x:%02x.%x PciLib reads %04x %08x, PciExpressLib %04x %08x\r\n",
      Bus,
      Device,
      Function,
      LibVendorId,
      LibIds,
      VendorId,
      Ids
    );
  }

  return TRUE;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI
UefiMain (
  IN EFI_HANDLE        ImageHandle,
  IN EFI_SYSTEM_TABLE *SystemTable
)
{
  AsciiPrint ("PciProbe: window 0x%016lx\r\n", PcdGet64 (PcdPciExpressBaseAddress));

  UINT32 Found = 0;
  for (UINT32 Bus = 0; Bus < PciBusCount; Bus++) {
    for (UINT32 Device = 0; Device < PciDeviceCount; Device++) {
      if (!PciProbeFunction (Bus, Device, 0)) {
        continue;
      }

      Found++;
      // Functions 1..7 exist only behind a multi-function header.
      UINT16 HeaderWord = PciExpressRead16 (PCI_EXPRESS_LIB_ADDRESS (Bus, Device, 0, PciHeaderTypeWord));
      if ((HeaderWord & PciMultiFunction) == 0) {
        continue;
      }

      for (UINT32 Function = 1; Function < PciFunctionCount; Function++) {
        if (PciProbeFunction (Bus, Device, Function)) {
          Found++;
        }
      }
    }
  }

  AsciiPrint ("PciProbe: %u functions\r\n", Found);
  AsciiPrint ("PciProbe: done\r\n");
  gRT->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, nullptr);
  return EFI_SUCCESS;
}
