/** @file
  A build whose print-level fallback is valid (bit 63 set) with bits 32-62
  set too.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef FALLBACKSETTINGS_H_
#define FALLBACKSETTINGS_H_

#define PCD_PrintErrorLevelFallback 0xC0DE000080000044ULL

#endif  // FALLBACKSETTINGS_H_
