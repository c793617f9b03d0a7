/** @file
  A build whose failed assertions stop the platform instead of breaking:
  debug property bit 0x10 (breakpoint) clear, bit 0x20 (dead loop) set, the
  other bits as the image has them. The rest are the image's settings.
**/
#ifndef FATALASSERTSETTINGS_H_
#define FATALASSERTSETTINGS_H_

#define PCD_PcdDebugPropertyMask 0x2F

#endif  // FATALASSERTSETTINGS_H_
