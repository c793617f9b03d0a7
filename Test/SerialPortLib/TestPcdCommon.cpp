/** @file
  Build-time settings that the serial test binaries with their own serial
  configuration share with the image: debug library, print error level and
  the PCI Express window. Linked together with one TestPcd<Config>.cpp in
  place of the image's AutoGenPcd.cpp.
**/
#include <Base.h>

extern "C" {

extern const UINT8   _gPcd_FixedAtBuild_PcdDebugPropertyMask;
const UINT8          _gPcd_FixedAtBuild_PcdDebugPropertyMask = 0x1F;
extern const UINT32  _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel;
const UINT32         _gPcd_FixedAtBuild_PcdFixedDebugPrintErrorLevel = 0xFFFFFFFF;

extern const UINT32  _gPcd_FixedAtBuild_PrintErrorLevelOverride;
const UINT32         _gPcd_FixedAtBuild_PrintErrorLevelOverride = 0;
extern const UINT64  _gPcd_FixedAtBuild_PrintErrorLevelFallback;
const UINT64         _gPcd_FixedAtBuild_PrintErrorLevelFallback = 0;

extern volatile UINT64  _gPcd_BinaryPatch_PcdPciExpressBaseAddress;
volatile UINT64         _gPcd_BinaryPatch_PcdPciExpressBaseAddress = 0x80000000;

}
