/** @file
  A GUID defined the way the image's were before they had C linkage: the
  linkage test must name it.
**/
extern "C" {
#include <Uefi.h>
}

EFI_GUID gFixtureGuid = { 0x58f943e7, 0xbb51, 0x445f, { 0xb9, 0x81, 0xf8, 0xbe, 0xbb, 0x0a, 0x30, 0x1b } };
