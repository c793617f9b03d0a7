/** @file
  Shared pieces of the driver's host tests: a builder for CEDT HOB payloads
  as real bytes and a boot scenario on the emulated platform. The module
  globals and their reset are in ModuleGlobals.h.
**/
#ifndef CXL_TEST_SUPPORT_H_
#define CXL_TEST_SUPPORT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole emulated platform: the tests that include this header build
// their boot scenarios from all of it.
#include <EmuDevices.h>
#include <EmuGuid.h>
#include <EmuHobBuilder.h>
#include <EmuMachine.h>

#include "CedtLayout.h"
#include "CfmwsWindow.h"

#include "CxlPlatformDevice.h"

namespace CxlTest {

/// One CFMWS entry of the HOB, in its HOB units (256 MiB).
using CfmwsEntry = CfmwsWindow;

/// Builds a CEDT HOB payload: four records, a QTG table. Bytes the driver
/// does not read are filled with 0xA5 so a test shows it never takes them.
class CedtPayload {
 public:
  std::array<std::vector<CfmwsEntry>, Cedt::kRecordCount> Records;
  std::vector<uint32_t>                                   QtgBandwidths;

  /// The payload; a test that patches bytes finds them with CedtLayout.h.
  std::vector<uint8_t> Build () const;
};

/// A payload with windows in records 0 and 2, record 1 empty between them,
/// and a QTG table of three groups.
CedtPayload DefaultPayload ();

/// Lines the debug sink received, each with its text as delivered.
std::vector<std::string> SinkLines (const Emu::EmuMachine &Machine);

/// Where the platform's fatal stop begins when Log ends with exactly its
/// sequence (200000 reads of port 0x84, 0xD2 to port 0xCB0, then 0x4C6F6F70
/// to port 0xE8 in one 32-bit write); nullopt otherwise.
std::optional<size_t> FatalHaltSequenceStart (const std::vector<Emu::PortAccess> &Log);

/// Whether Port is one of the registers of the UARTs at 0x3F8 and 0x2F8.
bool IsUartPort (uint16_t Port);

/// The device path of the protocol's handle as bytes (up to the end node).
std::vector<uint8_t> DevicePathBytes (const void *DevicePath);

/// A machine prepared as the pre-DXE phase would leave it: HOB list with the
/// given GUID HOBs, DXE services table, debug sink with SinkMask (or none).
struct BootScenario {
  std::optional<std::vector<uint8_t>> CedtPayload;  // CEDT HOB data, if any
  std::optional<uint64_t>             TimerFrequency = 2000000000ULL;
  std::optional<std::vector<uint8_t>> TimerFrequencyHob;  // the whole frequency HOB, in place of TimerFrequency's
  bool                                DxeServices        = true;
  std::optional<uint32_t>             SinkMask           = 0xFFFFFFFFu;
  uint32_t                            CmosPrintLevel     = 0;     // CMOS 0x7A..0x7D
  bool                                SystemInfo         = true;  // a system-information protocol is installed
  bool                                StaticPointerTable = true;
  bool                                HostDataHobs       = true;  // the three host-data HOBs, sections filled by HostDataSection
};

/// The bytes of host-data section Number (1..3) as the scenario's HOBs carry them.
std::vector<uint8_t> HostDataSection (int Number);

/// Both UARTs as earlier firmware leaves them: 115200 8N1, FIFOs on.
void SetUpUartsAsFirmwareLeftThem (Emu::EmuMachine &Machine);

/// Prepares Machine for Scenario and returns the installed HOB list.
uint8_t *Prepare (Emu::EmuMachine &Machine, const BootScenario &Scenario);

/// Points the table globals at Machine, as start-up does, for tests that
/// call one routine directly.
void UseMachineTables (Emu::EmuMachine &Machine, uint8_t *HobList);

/// UseMachineTables, then the debug sink lookup start-up does before the
/// driver runs; with SinkMask, a recording sink of that mask is installed
/// first.
void UseMachineTablesAndSink (Emu::EmuMachine &Machine, uint8_t *HobList, std::optional<uint32_t> SinkMask = std::nullopt);

}  // namespace CxlTest

#endif  // CXL_TEST_SUPPORT_H_
