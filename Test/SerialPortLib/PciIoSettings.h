/** @file
  Serial settings of the PCI I/O test binary: an I/O-space PCI UART (bus 3,
  device 0, function 1, power management at 0x44) behind two bridges (bus 0
  device 0x1C function 4 with power management at 0x40, then bus 2 device 0
  function 0 without), register base 0x3E8 for an unprogrammed BAR, no flow
  control, 16-byte burst.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef PCIIOSETTINGS_H_
#define PCIIOSETTINGS_H_

#define PCD_PcdSerialRegisterBase  0x3E8
#define PCD_PcdSerialPciDeviceInfo 0x1C, 0x04, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x44, 0x00, 0xFF, 0xFF, 0xFF, 0xFF

#endif  // PCIIOSETTINGS_H_
