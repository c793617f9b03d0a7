/** @file
  Serial settings of the flow-control test binary: I/O port UARTs with no
  PCI path, hardware flow control without cable detection, 64-byte FIFO mode
  with a 4-byte burst, and a line control value with its two top bits set
  (only bits 0-5 are used).
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef FLOWCONTROLSETTINGS_H_
#define FLOWCONTROLSETTINGS_H_

#define PCD_PcdSerialLineControl            0xDB
#define PCD_PcdSerialFifoControl            0x21
#define PCD_PcdSerialExtendedTxFifoSize     4
#define PCD_PcdSerialUseHardwareFlowControl TRUE

#endif  // FLOWCONTROLSETTINGS_H_
