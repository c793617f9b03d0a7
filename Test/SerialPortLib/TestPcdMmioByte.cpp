/** @file
  Serial settings of the byte-wide MMIO test binary: memory-mapped
  registers 8 bytes apart with an access width other than 32 (so byte
  accesses), a PCI UART on bus 0 (device 0x1A, function 2, no power
  management register) with no bridge, register base 0xFED00000 for an
  unprogrammed BAR, 64-byte FIFO mode with a 3-byte burst, no flow control.
**/
#include <Base.h>

extern "C" {

extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseMmio;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseMmio = TRUE;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth;
const UINT8           _gPcd_FixedAtBuild_PcdSerialRegisterAccessWidth = 16;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialRegisterStride;
const UINT32          _gPcd_FixedAtBuild_PcdSerialRegisterStride = 8;
extern const UINT64   _gPcd_FixedAtBuild_PcdSerialRegisterBase;
const UINT64          _gPcd_FixedAtBuild_PcdSerialRegisterBase = 0xFED00000;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
const UINT8           _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = {
  0x1A, 0x02, 0x00, 0x00,
  0xFF,
};
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialLineControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialLineControl = 0x03;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialFifoControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x27;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
const UINT32          _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = 3;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = FALSE;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialDetectCable;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialDetectCable = FALSE;

}
