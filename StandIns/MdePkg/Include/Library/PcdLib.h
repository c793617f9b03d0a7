/** @file
  Build-time settings (PCDs). Every setting the module uses is fixed at build
  time; its value is defined once, in the module's AutoGen source, as
  _gPcd_FixedAtBuild_<Name>. A library declares the settings it reads as
  extern "C" const objects of their type, as its generated header would.
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <Base.h>

#define FixedPcdGet8(TokenName)    _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGet16(TokenName)   _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGet32(TokenName)   _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGet64(TokenName)   _gPcd_FixedAtBuild_##TokenName
#define FixedPcdGetBool(TokenName) _gPcd_FixedAtBuild_##TokenName
#define PcdGet8(TokenName)         _gPcd_FixedAtBuild_##TokenName
#define PcdGet16(TokenName)        _gPcd_FixedAtBuild_##TokenName
#define PcdGet32(TokenName)        _gPcd_FixedAtBuild_##TokenName
#define PcdGet64(TokenName)        _gPcd_FixedAtBuild_##TokenName
#define PcdGetBool(TokenName)      _gPcd_FixedAtBuild_##TokenName
#define PcdGetPtr(TokenName)       _gPcd_FixedAtBuild_##TokenName

//
// Patchable settings live in the module's writable data, so every read
// fetches the current value.
//
#define PatchPcdGet64(TokenName) _gPcd_BinaryPatch_##TokenName

#endif  // PCD_LIB_H_
