/** @file
  Serial settings of the PCI MMIO test binary: memory-mapped registers with
  32-bit accesses 4 bytes apart, a PCI UART (bus 1, device 0, function 0,
  power management at 0x48) behind one bridge (bus 0 device 1 function 0,
  power management at 0x50), register base 0xFE010000 for an unprogrammed
  BAR, flow control with cable detection, and FIFO control without its
  enable bit (one byte per pass).
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef PCIMMIOSETTINGS_H_
#define PCIMMIOSETTINGS_H_

#define PCD_PcdSerialUseMmio                TRUE
#define PCD_PcdSerialRegisterAccessWidth    32
#define PCD_PcdSerialRegisterStride         4
#define PCD_PcdSerialRegisterBase           0xFE010000
#define PCD_PcdSerialPciDeviceInfo          0x01, 0x00, 0x50, 0x00, 0x00, 0x00, 0x48, 0x00, 0xFF
#define PCD_PcdSerialFifoControl            0x26
#define PCD_PcdSerialUseHardwareFlowControl TRUE
#define PCD_PcdSerialDetectCable            TRUE

#endif  // PCIMMIOSETTINGS_H_
