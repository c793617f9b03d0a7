/** @file
  Root include file for DXE modules: UEFI plus the PI HOB and DXE services types.
**/
#ifndef PI_DXE_H_
#define PI_DXE_H_

#include <Uefi.h>
#include <Pi/PiHob.h>
#include <Pi/PiDxeCis.h>

#endif  // PI_DXE_H_
