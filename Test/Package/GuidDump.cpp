/** @file
  Prints "<name> <value>" for every GUID the image links, for the package
  checker to compare with the DECs.
**/
#include <cstdio>

#include "ImageGuids.h"

int
main ()
{
  for (std::size_t Index = 0; Index < gImageGuidRowCount; Index++) {
    const EFI_GUID &G = *gImageGuidRows[Index].Linked;
    std::printf ("%s %08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X\n", gImageGuidRows[Index].Name, (unsigned)G.Data1, (unsigned)G.Data2, (unsigned)G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7]);
  }
  return 0;
}
