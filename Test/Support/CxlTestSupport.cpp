/** @file
  Shared pieces of the driver's host tests.
**/
#include "CxlTestSupport.h"
#include "ModuleGlobals.h"
#include "AutoGen.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <Library/DebugSinkLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/HobLib.h>
#include <Library/TimerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Guid/PerformanceCounterFrequencyHob.h>
#include <Library/LnkHostDataLib.h>
#include <Library/SysHostPointerLib.h>
#include <Library/SystemInfoLib.h>
}

namespace CxlTest {

namespace {

// Builds the input of an emulated boot and reads back what it left. CedtPayload::Build turns
// window descriptions into HOB bytes, low byte first through Put16 and Put32, and Prepare loads
// these with the other HOBs, protocols and device state of a BootScenario into a machine. A test
// then runs the whole start-up, or passes the HOB list Prepare returned to UseMachineTables or
// UseMachineTablesAndSink, which set the module's globals, and calls one routine. The remaining
// helpers turn recorded output, port accesses and device paths into values a test can compare.
void
Put16 (std::vector<uint8_t> &Bytes, size_t Offset, uint16_t Value)
{
  Bytes[Offset]     = (uint8_t)Value;
  Bytes[Offset + 1] = (uint8_t)(Value >> 8);
}

void
Put32 (std::vector<uint8_t> &Bytes, size_t Offset, uint32_t Value)
{
  for (size_t Index = 0; Index < 4; Index++) {
    Bytes[Offset + Index] = (uint8_t)(Value >> (8 * Index));
  }
}

}  // namespace

std::vector<uint8_t>
CedtPayload::Build () const
{
  // The QTG table's length sets the size: three groups give 27896 + 3 * 8 = 27920 bytes.
  std::vector<uint8_t> Bytes (Cedt::QtgOffset (QtgBandwidths.size ()), 0xA5);

  for (size_t Record = 0; Record < Records.size (); Record++) {
    // Written for empty records too, since the filler would otherwise read as a count of 165. The
    // sizes are not checked here: a record must hold at most 96 entries, or they run into what
    // follows it.
    Bytes[Cedt::CountOffset (Record)] = (uint8_t)Records[Record].size ();
    for (size_t Slot = 0; Slot < Records[Record].size (); Slot++) {
      const CfmwsEntry &Entry = Records[Record][Slot];
      size_t            At    = Cedt::EntryOffset (Record, Slot);
      Put32 (Bytes, At + Cedt::kBaseHpaAt, Entry.BaseHpa);
      Put32 (Bytes, At + Cedt::kWindowSizeAt, Entry.WindowSize);
      Bytes[At + Cedt::kGranularityAt] = Entry.Granularity;
      Bytes[At + Cedt::kWaysAt]        = Entry.Ways;
      Bytes[At + Cedt::kArithmeticAt]  = Entry.Arithmetic;
      Bytes[At + Cedt::kQtgIdAt]       = Entry.QtgId;
      Bytes[At + Cedt::kTargetCountAt] = (uint8_t)Entry.Targets.size ();
      // Slots past the last target keep the filler. More than 14 targets would run over the
      // restrictions and into the next entry.
      for (size_t Target = 0; Target < Entry.Targets.size (); Target++) {
        Put32 (Bytes, At + Cedt::kTargetsAt + 4 * Target, Entry.Targets[Target]);
      }
      Put16 (Bytes, At + Cedt::kRestrictionsAt, Entry.Restrictions);
    }
  }

  Bytes[Cedt::kQtgCountAt] = (uint8_t)QtgBandwidths.size ();
  for (size_t Index = 0; Index < QtgBandwidths.size (); Index++) {
    Put32 (Bytes, Cedt::QtgOffset (Index), QtgBandwidths[Index]);
  }

  return Bytes;
}

CedtPayload
DefaultPayload ()
{
  CedtPayload Payload;
  // Ways is encoded as a power of two and matches the targets listed: 0 for one, 1 for two, and 3
  // for the eight in record 2. Base 0x10 is 16 * 256 MiB = 4 GiB.
  Payload.Records[0] = {
    { 0x10, 0x4, 0, 0, 0, 1, { 0x00000007 }, 0x000E },
    { 0x20, 0x8, 1, 1, 0, 2, { 0x00000010, 0x00000011 }, 0x0006 },
  };
  Payload.Records[2] = {
    { 0x100, 0x40, 6, 3, 1, 0xFF, { 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7 }, 0x001F },
  };
  Payload.QtgBandwidths = { 4000, 1000, 500 };
  return Payload;
}

std::vector<uint8_t>
HostDataSection (int Number)
{
  static const size_t  Sizes[] = { 504, 10680, 643 };
  std::vector<uint8_t> Bytes (Sizes[Number - 1]);
  for (size_t Index = 0; Index < Bytes.size (); Index++) {
    // The start value differs by section, so swapped sections show: section 1 begins 0x40, 0x47
    // and section 2 begins 0x80, 0x87. The cast wraps the sum at 256.
    Bytes[Index] = (uint8_t)(Number * 0x40 + Index * 7);
  }
  return Bytes;
}

std::optional<size_t>
FatalHaltSequenceStart (const std::vector<Emu::PortAccess> &Log)
{
  constexpr size_t      kDelayReads = 200000;
  const Emu::PortAccess Delay       = { false, 0x84, 1, 0xFF };
  if (Log.size () < kDelayReads + 2) {
    return std::nullopt;
  }
  // Counted back from the end, so nothing may follow the sequence: a log of 200010 accesses gives
  // 8.
  const size_t Start = Log.size () - (kDelayReads + 2);
  for (size_t Index = Start; Index < Start + kDelayReads; Index++) {
    if (!(Log[Index] == Delay)) {
      return std::nullopt;
    }
  }
  // A further delay read just before Start means more than 200000 of them, which is refused as
  // well.
  if (((Start > 0) && (Log[Start - 1] == Delay)) || !(Log[Start + kDelayReads] == Emu::PortAccess{ true, 0xCB0, 1, 0xD2 }) || !(Log[Start + kDelayReads + 1] == Emu::PortAccess{ true, 0xE8, 4, 0x4C6F6F70 })) {
    return std::nullopt;
  }
  return Start;
}

bool
IsUartPort (uint16_t Port)
{
  // Clearing the low three bits maps a UART's eight registers to its base: 0x3FD gives 0x3F8,
  // while 0x400 stays 0x400.
  return ((Port & 0xFFF8) == 0x3F8) || ((Port & 0xFFF8) == 0x2F8);
}

std::vector<std::string>
SinkLines (const Emu::EmuMachine &Machine)
{
  std::vector<std::string> Lines;
  for (const Emu::DebugSinkRecord &Record : Machine.SinkWrites ()) {
    Lines.push_back (Record.Text);
  }
  return Lines;
}

std::vector<uint8_t>
DevicePathBytes (const void *DevicePath)
{
  const uint8_t       *Node = (const uint8_t *)DevicePath;
  std::vector<uint8_t> Bytes;
  for (;;) {
    // A node's length covers its own four-byte header. The path must be well formed: a length of 0
    // would keep the loop on the same node forever.
    uint16_t Length = (uint16_t)(Node[2] | (Node[3] << 8));
    Bytes.insert (Bytes.end (), Node, Node + Length);
    if ((Node[0] == 0x7F) && (Node[1] == 0xFF)) {
      return Bytes;
    }
    Node += Length;
  }
}

void
SetUpUartsAsFirmwareLeftThem (Emu::EmuMachine &Machine)
{
  for (Emu::Uart16550 *Uart : { &Machine.Com1 (), &Machine.Com2 () }) {
    Uart->Lcr     = 0x03;
    Uart->Divisor = 1;
    Uart->Fcr     = 0x01;
  }
}

uint8_t *
Prepare (Emu::EmuMachine &Machine, const BootScenario &Scenario)
{
  Emu::HobListBuilder Hobs;
  Hobs.AddHandoff ();
  // A raw HOB wins over the plain frequency. With neither set, the list carries no frequency HOB
  // at all.
  if (Scenario.TimerFrequencyHob) {
    Hobs.AddRaw (*Scenario.TimerFrequencyHob);
  } else if (Scenario.TimerFrequency) {
    uint64_t Frequency = *Scenario.TimerFrequency;
    Hobs.AddGuidHob (gPerformanceCounterFrequencyHobGuid, &Frequency, sizeof (Frequency));
  }
  if (Scenario.CedtPayload) {
    Hobs.AddGuidHob (gCxlCedtHobGuid, *Scenario.CedtPayload);
  }
  if (Scenario.StaticPointerTable) {
    std::vector<uint8_t> Table (64, 0x5A);
    Hobs.AddGuidHob (gStaticPointerTableHobGuid, Table);
  }
  if (Scenario.HostDataHobs) {
    Hobs.AddGuidHob (gLnkHostDataHob1Guid, HostDataSection (1));
    Hobs.AddGuidHob (gLnkHostDataHob2Guid, HostDataSection (2));
    Hobs.AddGuidHob (gLnkHostDataHob3Guid, HostDataSection (3));
  }
  uint8_t *HobList = Machine.InstallHobList (Hobs.Build ());
  if (Scenario.DxeServices) {
    Machine.InstallDxeServicesTable ();
  }
  if (Scenario.SinkMask) {
    Machine.InstallDebugSink (*Scenario.SinkMask);
  }
  if (Scenario.SystemInfo) {
    // Static, so that the installed interface pointer stays valid after Prepare returns.
    static uint64_t SystemInfoInterface = 0x5359534946;
    Machine.InstallProtocol (nullptr, gSystemInfoProtocolGuid, &SystemInfoInterface);
  }
  SetUpUartsAsFirmwareLeftThem (Machine);
  for (size_t Index = 0; Index < 4; Index++) {
    // Low byte first: a print level of 0x80000000 puts 0x80 in CMOS 0x7D and 0 in the three bytes
    // below it.
    Machine.CmosDevice ().Bytes[0x7A + Index] = (uint8_t)(Scenario.CmosPrintLevel >> (8 * Index));
  }
  return HobList;
}

void
UseMachineTables (Emu::EmuMachine &Machine, uint8_t *HobList)
{
  // These are globals of the module, so they go on pointing at Machine after this call and must
  // not be used once it is gone.
  gImageHandle = Machine.ImageHandle ();
  gST          = Machine.SystemTable ();
  gBS          = Machine.BootServices ();
  gRT          = Machine.RuntimeServices ();
  mHobList     = HobList;
}

void
UseMachineTablesAndSink (Emu::EmuMachine &Machine, uint8_t *HobList, std::optional<uint32_t> SinkMask)
{
  UseMachineTables (Machine, HobList);
  if (SinkMask) {
    Machine.InstallDebugSink (*SinkMask);
  }

  // Runs last because it looks the sink up: one installed later would be missed. Without SinkMask
  // it can still find a sink that Prepare installed.
  DebugSinkLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
}

}  // namespace CxlTest
