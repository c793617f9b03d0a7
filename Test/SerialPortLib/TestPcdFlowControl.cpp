/** @file
  Serial settings of the flow-control test binary: I/O port UARTs with no
  PCI path, hardware flow control without cable detection, 64-byte FIFO
  mode with a 4-byte burst, and a line control value with its two top bits
  set (only bits 0-5 are used).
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
const UINT64          _gPcd_FixedAtBuild_PcdSerialRegisterBase = 0x3F8;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[];
const UINT8           _gPcd_FixedAtBuild_PcdSerialPciDeviceInfo[] = { 0xFF };
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialLineControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialLineControl = 0xDB;
extern const UINT8    _gPcd_FixedAtBuild_PcdSerialFifoControl;
const UINT8           _gPcd_FixedAtBuild_PcdSerialFifoControl = 0x21;
extern const UINT32   _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize;
const UINT32          _gPcd_FixedAtBuild_PcdSerialExtendedTxFifoSize = 4;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialUseHardwareFlowControl = TRUE;
extern const BOOLEAN  _gPcd_FixedAtBuild_PcdSerialDetectCable;
const BOOLEAN         _gPcd_FixedAtBuild_PcdSerialDetectCable = FALSE;

}
