/** @file
  Lists every port access of a healthy start-up (timer-frequency HOB
  present, UARTs as earlier firmware left them, debug output off), grouped
  by device, so that a redundant one shows.

  Usage: StartUpPortAccesses [--cold]   (--cold: UARTs and Super I/O not yet set up)
**/
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CxlTestSupport.h"
#include "ModuleGlobals.h"

extern "C" {
#include <Library/UefiDriverEntryPoint.h>
}

namespace {

const char *
DeviceOf (uint16_t Port)
{
  if ((Port == 0x70) || (Port == 0x71))
    return "CMOS";
  if ((Port == 0x4E) || (Port == 0x4F))
    return "Super I/O";
  if ((Port >= 0x3F8) && (Port <= 0x3FF))
    return "UART 0x3F8";
  if ((Port >= 0x2F8) && (Port <= 0x2FF))
    return "UART 0x2F8";
  if ((Port >= 0x508) && (Port <= 0x50B))
    return "ACPI PM timer";
  return "other";
}

}  // namespace

int
main (int Argc, char **Argv)
{
  bool Cold = (Argc > 1) && (std::strcmp (Argv[1], "--cold") == 0);

  Emu::EmuMachine       Machine;
  CxlTest::BootScenario Scenario;
  Scenario.CedtPayload = CxlTest::DefaultPayload ().Build ();
  Scenario.SinkMask.reset ();
  CxlTest::Prepare (Machine, Scenario);
  if (Cold) {
    for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
      Uart->Lcr     = 0;
      Uart->Divisor = 0;
      Uart->Fcr     = 0;
    }
  } else {
    Machine.SuperIoDevice ().Device[3][0x30] = 0x01;
    Machine.SuperIoDevice ().Device[2][0x30] = 0x01;
  }
  Machine.ClearPortLog ();
  EFI_STATUS Status = _ModuleEntryPoint (Machine.ImageHandle (), Machine.SystemTable ());

  std::map<std::string, unsigned> PerDevice;
  std::printf ("start-up (%s): status 0x%llx, %zu port accesses\n", Cold ? "cold UARTs and Super I/O" : "UARTs and Super I/O already set up", (unsigned long long)Status, Machine.PortLog ().size ());
  std::printf ("  #    dir  port   width  value\n");
  unsigned Number = 0;
  for (const Emu::PortAccess &Access : Machine.PortLog ()) {
    PerDevice[DeviceOf (Access.Port)]++;
    std::printf ("  %-4u %-4s 0x%03X  %u      0x%02X   %s\n", ++Number, Access.Write ? "out" : "in", Access.Port, Access.Width, Access.Value, DeviceOf (Access.Port));
  }
  for (const auto &[Device, Count] : PerDevice) {
    std::printf ("  %-14s %u\n", Device.c_str (), Count);
  }
  return 0;
}
