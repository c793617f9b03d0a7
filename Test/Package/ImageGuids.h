/** @file
  Every GUID the CxlPlatformDevice image links, with the value the platform
  defines for it, written in registry form apart from the headers' macros.
**/
#ifndef IMAGE_GUIDS_H_
#define IMAGE_GUIDS_H_

extern "C" {
#include <Uefi.h>
}

#include <cstddef>

struct IMAGE_GUID_ROW {
  const char     *Name;
  const EFI_GUID *Linked;    // the definition the image links
  const char     *Expected;  // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"
};

extern const IMAGE_GUID_ROW gImageGuidRows[];
extern const std::size_t    gImageGuidRowCount;

#endif  // IMAGE_GUIDS_H_
