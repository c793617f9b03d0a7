/** @file
  Serial settings of the PCI I/O test binary: an I/O-space PCI UART
  (bus 3, device 0, function 1, power management at 0x44) behind two
  bridges (bus 0 device 0x1C function 4 with power management at 0x40, then
  bus 2 device 0 function 0 without), register base 0x3E8 for an
  unprogrammed BAR, no flow control, 16-byte burst.
**/
#include <Base.h>

extern "C" {

extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseMmio;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseMmio = FALSE;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
const UINT8           _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth = 8;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialRegisterStride;
const UINT32          _gPcd_FixedAtBuild_PcdSerialRegisterStride = 1;
extern const UINT64   _gPcd_FixedAtBuild_PcdSerialRegisterBase;
const UINT64          _gPcd_FixedAtBuild_PcdSerialRegisterBase = 0x3E8;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
const UINT8           _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = {
  0x1C, 0x04, 0x40, 0x00,
  0x00, 0x00, 0x00, 0x00,
  0x00, 0x01, 0x44, 0x00,
  0xFF, 0xFF, 0xFF, 0xFF,
};
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialLineControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialLineControl = 0x03;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialFifoControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x07;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
const UINT32          _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = 64;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = FALSE;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialDetectCable;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialDetectCable = FALSE;

}
