/** @file
  An image built for a platform whose ACPI I/O window is a BAR of the power
  management function (0:1F.2): register 0x40 holds the base, bit 7 of 0x44
  enables decoding.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef ACPIBARSETTINGS_H_
#define ACPIBARSETTINGS_H_

#define PCD_PcdAcpiIoPciBarRegisterOffset 0x0040

#endif  // ACPIBARSETTINGS_H_
