/** @file
  Serial settings of the byte-wide MMIO test binary: memory-mapped registers
  8 bytes apart with an access width other than 32 (so byte accesses), a PCI
  UART on bus 0 (device 0x1A, function 2, no power management register) with
  no bridge, register base 0xFED00000 for an unprogrammed BAR, 64-byte FIFO
  mode with a 3-byte burst, no flow control.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef MMIOBYTESETTINGS_H_
#define MMIOBYTESETTINGS_H_

#define PCD_PcdSerialUseMmio             TRUE
#define PCD_PcdSerialRegisterAccessWidth 16
#define PCD_PcdSerialRegisterStride      8
#define PCD_PcdSerialRegisterBase        0xFED00000
#define PCD_PcdSerialPciDeviceInfo       0x1A, 0x02, 0x00, 0x00, 0xFF
#define PCD_PcdSerialFifoControl         0x27
#define PCD_PcdSerialExtendedTxFifoSize  3

#endif  // MMIOBYTESETTINGS_H_
