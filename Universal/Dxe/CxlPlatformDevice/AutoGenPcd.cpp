/** @file
  Build-time settings of the CxlPlatformDevice image, one definition each.
  The libraries of the image read them through PcdLib's macros.
**/
#include <Base.h>

extern "C" {

//
// Debug library.
//
extern const UINT8   _gPcd_FixedAtBuild_PcdDebugPropertyMask;
// A namespace-scope const has internal linkage in C++, even inside an extern "C" block, so the
// extern declaration before each definition is what lets the libraries link to it. 0x1F sets bits
// 0 to 4, which in DebugLib turn on assertions, prints, debug code, memory clearing and the
// assertion breakpoint; bit 5, the assertion dead loop, stays off.
const UINT8          _gPcd_FixedAtBuild_PcdDebugPropertyMask = 0x1F;
extern const UINT32  _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel;
// All 32 bits are set, so this mask by itself filters out no print level.
const UINT32         _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel = 0xFFFFFFFF;

//
// Print error level library.
//
extern const UINT32  _gPcd_FixedAtBuild_PrintErrorLevelOverride;
const UINT32         _gPcd_FixedAtBuild_PrintErrorLevelOverride = 0;
extern const UINT64  _gPcd_FixedAtBuild_PrintErrorLevelFallback;
const UINT64         _gPcd_FixedAtBuild_PrintErrorLevelFallback = 0;

//
// ACPI timer library. With the BAR register offset 0 the I/O base is taken
// as already decoded and PCI configuration space is not touched.
//
extern const UINT16  _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress;
const UINT16         _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddress = 0x0500;
extern const UINT16  _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask;
const UINT16         _gPcd_FixedAtBuild_PcdAcpiIoPortBaseAddressMask = 0xFFFE;
extern const UINT16  _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset;
// Added to the I/O base: 0x0500 + 0x0008 puts the timer register at port 0x0508.
const UINT16         _gPcd_FixedAtBuild_PcdAcpiPm1TmrOffset = 0x0008;
extern const UINT16  _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset;
// While this is 0, the PCI location, enable register and enable mask below have no effect; a
// nonzero offset would bring them into use.
const UINT16         _gPcd_FixedAtBuild_PcdAcpiIoPciBarRegisterOffset = 0x0000;
extern const UINT8   _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber;
const UINT8          _gPcd_FixedAtBuild_PcdAcpiIoPciBusNumber = 0x00;
extern const UINT8   _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber;
const UINT8          _gPcd_FixedAtBuild_PcdAcpiIoPciDeviceNumber = 0x1F;
extern const UINT8   _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber;
const UINT8          _gPcd_FixedAtBuild_PcdAcpiIoPciFunctionNumber = 0x02;
extern const UINT16  _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset;
const UINT16         _gPcd_FixedAtBuild_PcdAcpiIoPciEnableRegisterOffset = 0x0044;
extern const UINT8   _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask;
const UINT8          _gPcd_FixedAtBuild_PcdAcpiIoBarEnableMask = 0x80;

//
// Dual-UART serial output.
//
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseMmio;
// FALSE selects port I/O, which makes the register base below a port number and not a memory
// address.
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseMmio = FALSE;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
const UINT8           _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth = 8;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialRegisterStride;
// Register n sits at base + n * stride, so the line status register (5) of the UART at 0x3F8 is
// port 0x3FD.
const UINT32          _gPcd_FixedAtBuild_PcdSerialRegisterStride = 1;
extern const UINT64   _gPcd_FixedAtBuild_PcdSerialRegisterBase;
const UINT64          _gPcd_FixedAtBuild_PcdSerialRegisterBase = 0x3F8;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
const UINT8           _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = { 0xFF };
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialLineControl;
// Bits 0 and 1 select 8 data bits; bits 2 and 3 are clear for one stop bit and no parity, which is
// 8N1.
const UINT8           _gPcd_FixedAtBuild_PcdSerialLineControl = 0x03;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialFifoControl;
// Bit 0 enables the FIFOs, while bits 1 and 2 reset the receive and transmit sides, so writing
// this value drops bytes still queued there.
const UINT8           _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x07;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
const UINT32          _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = 64;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = FALSE;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialDetectCable;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialDetectCable = FALSE;

//
// PCI Express configuration window: patchable, so it is read afresh.
//
extern volatile UINT64  _gPcd_BinaryPatch_PcdPciExpressBaseAddress;
// Not const, so the value stays in writable data. Configuration addresses are base + (bus << 20) +
// (device << 15) + (function << 12) + register: bus 0, device 0x1F, function 2, register 0x44
// gives 0x800FA044.
volatile UINT64         _gPcd_BinaryPatch_PcdPciExpressBaseAddress = 0x80000000;

}
