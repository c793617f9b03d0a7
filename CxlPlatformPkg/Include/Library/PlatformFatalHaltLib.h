/** @file
  PlatformFatalHaltLib: the platform's fatal stop.
**/
#ifndef PLATFORM_FATAL_HALT_LIB_H_
#define PLATFORM_FATAL_HALT_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Base.h>
#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
  Signals the platform's fatal-error ports and stops this processor in a
  pause loop. Never returns.

  Declared so: a caller then calls it rather than jumping to it from its own
  end, and the return address the stop reports names that caller.
**/
[[noreturn]] VOID EFIAPI PlatformFatalHalt (VOID);

#ifdef __cplusplus
}
#endif

#endif  // PLATFORM_FATAL_HALT_LIB_H_
