/** @file
  HobProbe's pieces: the report writer and one reader per source. Each
  reader prints its own lines and never stops the run: a missing HOB,
  table or device is a line of its own, so the test sees what was there.
**/
#ifndef HOB_PROBE_H_
#define HOB_PROBE_H_

extern "C" {
#include <Uefi.h>
}

/// Writes "HobProbe: " and the formatted text as one line on COM3.
VOID EFIAPI
Report (
  IN CONST CHAR8 *Format,
  ...
);

/// The static pointer table, the three host-data sections and the timer-frequency HOB.
VOID
  ReportPlatformHobs (
    VOID
  );

/// The system-information protocol and the MP services' processor counts.
VOID
  ReportProcessors (
    VOID
  );

/// MCFG, FADT, MADT and CEDT as OVMF installed them.
VOID
  ReportAcpiTables (
    VOID
  );

/// The TSC's rate, timed against the HPET.
VOID
  ReportTscRate (
    VOID
  );

#endif  // HOB_PROBE_H_
