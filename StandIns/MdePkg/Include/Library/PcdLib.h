/** @file
  Build-time settings (PCDs), read as EDK II's PcdLib reads them: PcdGet*
  goes through the _PCD_GET_MODE_* macro that the module's generated header
  (AutoGen.h) gives each setting, so the access type is the build's choice
  (fixed at build, or patchable in the module's writable data) and the
  source does not change with it.
**/
#ifndef PCD_LIB_H_
#define PCD_LIB_H_

#include <Base.h>

#define FixedPcdGet8(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGet16(TokenName)   _PCD_VALUE_##TokenName
#define FixedPcdGet32(TokenName)   _PCD_VALUE_##TokenName
#define FixedPcdGet64(TokenName)   _PCD_VALUE_##TokenName
#define FixedPcdGetBool(TokenName) _PCD_VALUE_##TokenName
#define PatchPcdGet64(TokenName)   _gPcd_BinaryPatch_##TokenName

#define PcdGet8(TokenName)    _PCD_GET_MODE_8_##TokenName
#define PcdGet16(TokenName)   _PCD_GET_MODE_16_##TokenName
#define PcdGet32(TokenName)   _PCD_GET_MODE_32_##TokenName
#define PcdGet64(TokenName)   _PCD_GET_MODE_64_##TokenName
#define PcdGetBool(TokenName) _PCD_GET_MODE_BOOL_##TokenName
#define PcdGetPtr(TokenName)  _PCD_GET_MODE_PTR_##TokenName

#endif  // PCD_LIB_H_
