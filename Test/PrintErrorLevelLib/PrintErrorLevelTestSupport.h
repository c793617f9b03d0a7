// Shared pieces of the print-level library's host tests: a machine per test
// with the library back in its load state, raw HOB bytes for malformed
// lists, and the port traffic of one CMOS level read.
#ifndef PRINT_ERROR_LEVEL_TEST_SUPPORT_H_
#define PRINT_ERROR_LEVEL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <EmuDevices.h>
#include <EmuHobBuilder.h>
#include <EmuMachine.h>
extern "C" {
#include <PiDxe.h>
#include <Guid/HobList.h>
#include <Guid/PrintErrorLevelHob.h>
#include <Library/DebugPrintErrorLevelLib.h>
}

#include "ModuleGlobals.h"
#include "AutoGen.h"

namespace PrintLevelTest {

constexpr uint16_t kCmosIndexPort = 0x70;
constexpr uint16_t kCmosDataPort  = 0x71;
constexpr uint8_t  kCmosLevelAt   = 0x7A;

using Emu::Cat;
using Emu::ExactGuidHob;
using Emu::GuidBytes;
using Emu::Le;

// A HOB header exactly as given: no padding, any length.
inline std::vector<uint8_t>
Header (uint16_t Type, uint16_t Length)
{
  return Emu::RawHob (Type, Length);
}

// The port traffic of one CMOS level read that finds Bytes at 0x7A..0x7D.
inline std::vector<Emu::PortAccess>
CmosLevelRead (const uint8_t (&Bytes)[4])
{
  std::vector<Emu::PortAccess> Log;
  for (uint8_t Index = 0; Index < 4; Index++) {
    Log.push_back ({ true, kCmosIndexPort, 1, static_cast<uint32_t> (kCmosLevelAt + Index) });
    Log.push_back ({ false, kCmosDataPort, 1, Bytes[Index] });
  }

  return Log;
}

// One machine per test, and the library as a freshly loaded image has it.
class PrintErrorLevelTest : public ::testing::Test {
 protected:
  PrintErrorLevelTest ()
  {
    mPrintErrorLevel            = 0;
    mPrintErrorLevelSystemTable = nullptr;
  }

  void
  SetCmosLevelBytes (const uint8_t (&Bytes)[4])
  {
    std::memcpy (&Machine.CmosDevice ().Bytes[kCmosLevelAt], Bytes, 4);
  }

  EFI_STATUS
  Construct ()
  {
    return PrintErrorLevelLibConstructor (Machine.ImageHandle (), Machine.SystemTable ());
  }

  Emu::EmuMachine Machine;
};

}  // namespace PrintLevelTest

#endif  // PRINT_ERROR_LEVEL_TEST_SUPPORT_H_
