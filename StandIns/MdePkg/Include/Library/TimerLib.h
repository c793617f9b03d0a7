/** @file
  TimerLib: the performance counter (the time-stamp counter here) and its
  frequency, settled at start-up. The image's instance offers no delay
  services (nothing in the module calls them): a module that calls one does
  not link with it.
**/
#ifndef TIMER_LIB_H_
#define TIMER_LIB_H_

#include <Base.h>

/** The performance counter's current value. **/
UINT64 EFIAPI GetPerformanceCounter (VOID);

/**
  The performance counter's frequency in Hz (0 when unknown), and, through
  StartValue and EndValue when not NULL, the values it counts from and to.
**/
UINT64 EFIAPI GetPerformanceCounterProperties (OUT UINT64 *StartValue OPTIONAL, OUT UINT64 *EndValue OPTIONAL);

/** Ticks of the performance counter in nanoseconds; 0 when the frequency is unknown. **/
UINT64 EFIAPI GetTimeInNanoSecond (IN UINT64 Ticks);

#endif  // TIMER_LIB_H_
