/** @file
  A build whose property mask asks for both ways to stop on a failed
  assertion: bit 0x10 (breakpoint) and bit 0x20 (dead loop) set, the other
  bits as the image has them. The rest are the image's settings.
**/
#ifndef BOTHSTOPSSETTINGS_H_
#define BOTHSTOPSSETTINGS_H_

#define PCD_PcdDebugPropertyMask 0x3F

#endif  // BOTHSTOPSSETTINGS_H_
