/** @file
  Serial settings of the PCI MMIO test binary: memory-mapped registers with
  32-bit accesses 4 bytes apart, a PCI UART (bus 1, device 0, function 0,
  power management at 0x48) behind one bridge (bus 0 device 1 function 0,
  power management at 0x50), register base 0xFE010000 for an unprogrammed
  BAR, flow control with cable detection, and FIFO control without its
  enable bit (one byte per pass).
**/
#include <Base.h>

extern "C" {

extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseMmio;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseMmio = TRUE;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
const UINT8           _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth = 32;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialRegisterStride;
const UINT32          _gPcd_FixedAtBuild_PcdSerialRegisterStride = 4;
extern const UINT64   _gPcd_FixedAtBuild_PcdSerialRegisterBase;
const UINT64          _gPcd_FixedAtBuild_PcdSerialRegisterBase = 0xFE010000;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
const UINT8           _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = {
  0x01, 0x00, 0x50, 0x00,
  0x00, 0x00, 0x48, 0x00,
  0xFF,
};
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialLineControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialLineControl = 0x03;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialFifoControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x26;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
const UINT32          _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = 64;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = TRUE;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialDetectCable;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialDetectCable = TRUE;

}
