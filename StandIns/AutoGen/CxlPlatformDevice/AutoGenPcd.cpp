/** @file
  Build-time settings of the CxlPlatformDevice image, one definition each.
  The libraries of the image read them through PcdLib's macros.

  A build of the module under other settings (as a platform description
  would give it) compiles this file with CXL_PCD_SETTINGS naming a header
  that defines PCD_<Name> for each setting it changes; every other setting
  keeps the image's value below.
**/
extern "C" {
#include <Base.h>
}

#ifdef CXL_PCD_SETTINGS
#include CXL_PCD_SETTINGS
#endif

extern "C" {

//
// Debug library.
//
extern const UINT8 _gPcd_FixedAtBuild_PcdDebugPropertyMask;
#ifndef PCD_PcdDebugPropertyMask
// The guard takes this value only when the settings header, included above, has not already
// defined the name. That include has to stay ahead of the guards, or its values would clash with
// the defaults instead of replacing them.
#define PCD_PcdDebugPropertyMask 0x1F
#endif
// A namespace-scope const has internal linkage in C++, even inside extern "C". The extern
// declaration before each definition gives the symbol external linkage; without it, other objects
// could not link to the setting.
const UINT8         _gPcd_FixedAtBuild_PcdDebugPropertyMask = PCD_PcdDebugPropertyMask;
extern const UINT32 _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel;
#ifndef PCD_PcdFixedDebugPrintErrorLevel
#define PCD_PcdFixedDebugPrintErrorLevel 0xFFFFFFFF
#endif
// With every bit set, ANDing an error level with this mask drops nothing.
const UINT32 _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel = PCD_PcdFixedDebugPrintErrorLevel;

//
// Print error level library.
//
extern const UINT32 _gPcd_FixedAtBuild_PrintErrorLevelOverride;
#ifndef PCD_PrintErrorLevelOverride
#define PCD_PrintErrorLevelOverride 0
#endif
// This setting is 32 bits wide and the fallback below is 64. A wider value given here would lose
// its upper half: 0x100000002 would be stored as 2.
const UINT32        _gPcd_FixedAtBuild_PrintErrorLevelOverride = PCD_PrintErrorLevelOverride;
extern const UINT64 _gPcd_FixedAtBuild_PrintErrorLevelFallback;
#ifndef PCD_PrintErrorLevelFallback
#define PCD_PrintErrorLevelFallback 0
#endif
const UINT64 _gPcd_FixedAtBuild_PrintErrorLevelFallback = PCD_PrintErrorLevelFallback;

//
// ACPI timer library. With the BAR register offset 0 the I/O base is taken
// as already decoded and PCI configuration space is not touched.
//
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress;
#ifndef PCD_PcdAcpiIoPortBaseAddress
#define PCD_PcdAcpiIoPortBaseAddress 0x0500
#endif
// Under these defaults the timer port is 0x0500 + 0x0008 = 0x0508.
const UINT16        _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress = PCD_PcdAcpiIoPortBaseAddress;
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask;
#ifndef PCD_PcdAcpiIoPortBaseAddressMask
#define PCD_PcdAcpiIoPortBaseAddressMask 0xFFFE
#endif
// The mask clears bit 0, which in a PCI I/O BAR marks the space type and is not part of the
// address. The default base is even, so it passes unchanged.
const UINT16        _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask = PCD_PcdAcpiIoPortBaseAddressMask;
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset;
#ifndef PCD_PcdAcpiPm1TmrOffset
#define PCD_PcdAcpiPm1TmrOffset 0x0008
#endif
const UINT16        _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset = PCD_PcdAcpiPm1TmrOffset;
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset;
#ifndef PCD_PcdAcpiIoPciBarRegisterOffset
#define PCD_PcdAcpiIoPciBarRegisterOffset 0x0000
#endif
// A nonzero offset makes the PCI location, enable register and enable mask below matter, so a
// platform that changes it must check those values too.
const UINT16       _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset = PCD_PcdAcpiIoPciBarRegisterOffset;
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber;
#ifndef PCD_PcdAcpiIoPciBusNumber
#define PCD_PcdAcpiIoPciBusNumber 0x00
#endif
const UINT8        _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber = PCD_PcdAcpiIoPciBusNumber;
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber;
#ifndef PCD_PcdAcpiIoPciDeviceNumber
#define PCD_PcdAcpiIoPciDeviceNumber 0x1F
#endif
const UINT8        _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber = PCD_PcdAcpiIoPciDeviceNumber;
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber;
#ifndef PCD_PcdAcpiIoPciFunctionNumber
#define PCD_PcdAcpiIoPciFunctionNumber 0x02
#endif
// Together with the bus and device above this gives 00:1F.2. PCI allows devices up to 0x1F and
// functions up to 7, though the UINT8 type would accept more.
const UINT8         _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber = PCD_PcdAcpiIoPciFunctionNumber;
extern const UINT16 _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset;
#ifndef PCD_PcdAcpiIoPciEnableRegisterOffset
#define PCD_PcdAcpiIoPciEnableRegisterOffset 0x0044
#endif
const UINT16       _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset = PCD_PcdAcpiIoPciEnableRegisterOffset;
extern const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask;
#ifndef PCD_PcdAcpiIoBarEnableMask
#define PCD_PcdAcpiIoBarEnableMask 0x80
#endif
const UINT8 _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask = PCD_PcdAcpiIoBarEnableMask;

//
// Dual-UART serial output.
//
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialUseMmio;
#ifndef PCD_PcdSerialUseMmio
#define PCD_PcdSerialUseMmio FALSE
#endif
// FALSE makes the register base below an I/O port number; a build that sets TRUE must also supply
// a memory address there.
const BOOLEAN      _gPcd_FixedAtBuild_PcdSerialUseMmio = PCD_PcdSerialUseMmio;
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
#ifndef PCD_PcdSerialRegisterAccessWidth
#define PCD_PcdSerialRegisterAccessWidth 8
#endif
const UINT8         _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth = PCD_PcdSerialRegisterAccessWidth;
extern const UINT32 _gPcd_FixedAtBuild_PcdSerialRegisterStride;
#ifndef PCD_PcdSerialRegisterStride
#define PCD_PcdSerialRegisterStride 1
#endif
// Register n lies at base + n * stride, so with the defaults register 3 is at port 0x3FB.
const UINT32        _gPcd_FixedAtBuild_PcdSerialRegisterStride = PCD_PcdSerialRegisterStride;
extern const UINT64 _gPcd_FixedAtBuild_PcdSerialRegisterBase;
#ifndef PCD_PcdSerialRegisterBase
#define PCD_PcdSerialRegisterBase 0x3F8
#endif
const UINT64       _gPcd_FixedAtBuild_PcdSerialRegisterBase = PCD_PcdSerialRegisterBase;
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
#ifndef PCD_PcdSerialPciDeviceInfo
#define PCD_PcdSerialPciDeviceInfo 0xFF
#endif
// The array takes its length from the macro, so an override is a bare comma-separated byte list
// without braces. It must keep 0xFF last, since that byte ends the list; the default therefore
// names no PCI device.
const UINT8        _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = { PCD_PcdSerialPciDeviceInfo };
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialLineControl;
#ifndef PCD_PcdSerialLineControl
#define PCD_PcdSerialLineControl 0x03
#endif
// In 16550 terms, 0x03 selects 8 data bits, no parity and one stop bit.
const UINT8        _gPcd_FixedAtBuild_PcdSerialLineControl = PCD_PcdSerialLineControl;
extern const UINT8 _gPcd_FixedAtBuild_PcdSerialFifoControl;
#ifndef PCD_PcdSerialFifoControl
#define PCD_PcdSerialFifoControl 0x07
#endif
const UINT8         _gPcd_FixedAtBuild_PcdSerialFifoControl = PCD_PcdSerialFifoControl;
extern const UINT32 _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
#ifndef PCD_PcdSerialExtendedTxFifoSize
#define PCD_PcdSerialExtendedTxFifoSize 64
#endif
const UINT32         _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = PCD_PcdSerialExtendedTxFifoSize;
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
#ifndef PCD_PcdSerialUseHardwareFlowControl
#define PCD_PcdSerialUseHardwareFlowControl FALSE
#endif
const BOOLEAN        _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = PCD_PcdSerialUseHardwareFlowControl;
extern const BOOLEAN _gPcd_FixedAtBuild_PcdSerialDetectCable;
#ifndef PCD_PcdSerialDetectCable
#define PCD_PcdSerialDetectCable FALSE
#endif
const BOOLEAN _gPcd_FixedAtBuild_PcdSerialDetectCable = PCD_PcdSerialDetectCable;

//
// PCI Express configuration window: patchable, so it is read afresh.
//
extern volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress;
#ifndef PCD_PcdPciExpressBaseAddress
#define PCD_PcdPciExpressBaseAddress 0x80000000
#endif
// Being volatile and not const, this stays in writable data and is not folded into its users, so a
// patched image takes effect. In the standard PCI Express layout, 00:1F.2 starts at 0x80000000 +
// 0xFA000 = 0x800FA000.
volatile UINT64 _gPcd_BinaryPatch_PcdPciExpressBaseAddress = PCD_PcdPciExpressBaseAddress;
}
