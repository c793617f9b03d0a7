/** @file
  A PCI path to the UART that leads nowhere: a bridge at 0:1C.0, then the
  UART at device 0 behind it.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef SERIALPATHSETTINGS_H_
#define SERIALPATHSETTINGS_H_

#define PCD_PcdSerialPciDeviceInfo 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00

#endif  // SERIALPATHSETTINGS_H_
