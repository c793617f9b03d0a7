/** @file
  A build whose print-level override is not 0, and whose fallback is valid.
  Settings that differ from the image's; the rest are the image's.
**/
#ifndef OVERRIDESETTINGS_H_
#define OVERRIDESETTINGS_H_

#define PCD_PrintErrorLevelOverride 0x80000046
#define PCD_PrintErrorLevelFallback 0x8000000000000011ULL

#endif  // OVERRIDESETTINGS_H_
