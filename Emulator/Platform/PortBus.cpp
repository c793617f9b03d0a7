/** @file
  The emulated machine's buses: the port bus, which routes each access to the
  device model attached to its port and logs it, and the sparse MMIO space.
  The device models themselves are in Devices.cpp.

  A port with no device reads all-ones of the access width, as an empty ISA
  bus does; an unwritten MMIO byte reads MmioDefault.
**/
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MachineState.h"

namespace Emu {

namespace {

// Keeps the low Width bytes: 1 gives 0xFF, 2 gives 0xFFFF. Width 4 needs its own branch because
// shifting a 32-bit value by 32 is undefined.
uint32_t
WidthMask (uint8_t Width)
{
  return Width >= 4 ? 0xFFFFFFFFU : (1U << (8 * Width)) - 1;
}

void
CheckPortWidth (const char *Who, uint8_t Width)
{
  // Aborts rather than returning an error, since PortRead has no spare value to signal one: every
  // 32-bit pattern can be real data.
  if (Width != 1 && Width != 2 && Width != 4) {
    std::fprintf (stderr, "EmuMachine::%s: port access width %u is not 1, 2 or 4\n", Who, Width);
    std::abort ();
  }
}

void
CheckMmioWidth (const char *Who, uint8_t Width)
{
  if (Width != 1 && Width != 2 && Width != 4 && Width != 8) {
    std::fprintf (stderr, "EmuMachine::%s: MMIO access width %u is not 1, 2, 4 or 8\n", Who, Width);
    std::abort ();
  }
}

PortDevice *
DeviceAt (const State &S, uint16_t Port)
{
  // Later attachments shadow earlier ones.
  for (auto It = S.Ports.rbegin (); It != S.Ports.rend (); ++It) {
    // Both ends are inclusive, so a range of 0x70 to 0x71 covers two ports. Only the first port of
    // a wide access is matched.
    if (Port >= It->First && Port <= It->Last) {
      return It->Device;
    }
  }

  return nullptr;
}

}  // namespace

std::string
Describe (const PortAccess &Access)
{
  char Text[48];
  if (Access.Width == 1) {
    std::snprintf (Text, sizeof (Text), "%s %X=%02X", Access.Write ? "out" : "in", Access.Port, Access.Value);
  } else {
    // Wider accesses carry their size in bits and pad the value to two digits per byte: a 16-bit
    // read of 0xAB at port 0x508 gives "in16 508=00AB".
    std::snprintf (Text, sizeof (Text), "%s%u %X=%0*X", Access.Write ? "out" : "in", 8u * Access.Width, Access.Port, 2 * Access.Width, Access.Value);
  }

  return Text;
}

std::string
Describe (const EmuMachine::MmioAccess &Access)
{
  char Text[64];
  // A 4-byte write of 1 to 0xFED00000 gives "wr32 FED00000=00000001". The longest line, with 16
  // digits on each side, is 38 characters and fits.
  std::snprintf (Text, sizeof (Text), "%s%u %llX=%0*llX", Access.Write ? "wr" : "rd", static_cast<unsigned> (Access.Width), static_cast<unsigned long long> (Access.Address), static_cast<int> (Access.Width * 2), static_cast<unsigned long long> (Access.Value));
  return Text;
}

std::vector<std::string>
DescribeMmioLog (const EmuMachine &Machine, uint64_t First, uint64_t Last)
{
  std::vector<std::string> Lines;
  for (const EmuMachine::MmioAccess &Access : Machine.MmioLog ()) {
    // Only the start address is tested, with both bounds inclusive. An access that starts below
    // First and reaches into the range is left out.
    if ((Access.Address >= First) && (Access.Address <= Last)) {
      Lines.push_back (Describe (Access));
    }
  }

  return Lines;
}

void
AttachBoardDevices (State &S)
{
  // These pointers lead into S itself, so S must stay at its address while the ranges are in use.
  // DeviceAt searches from the back, so a range attached afterwards overrides these.
  S.Ports.push_back ({ 0x70, 0x71, &S.CmosDev });
  S.Ports.push_back ({ 0x3F8, 0x3FF, &S.Com1Dev });
  S.Ports.push_back ({ 0x2F8, 0x2FF, &S.Com2Dev });
  S.Ports.push_back ({ 0x4E, 0x4F, &S.SioDev });
  S.Ports.push_back ({ 0x508, 0x50B, &S.TimerDev });
}

//
// Devices, port bus and MMIO space.
//
Cmos &
EmuMachine::CmosDevice ()
{
  return S_->CmosDev;
}

Uart16550 &
EmuMachine::Com1 ()
{
  return S_->Com1Dev;
}

Uart16550 &
EmuMachine::Com2 ()
{
  return S_->Com2Dev;
}

SuperIo &
EmuMachine::SuperIoDevice ()
{
  return S_->SioDev;
}

PmTimer &
EmuMachine::Timer ()
{
  return S_->TimerDev;
}

Cpu &
EmuMachine::Processor ()
{
  return S_->Processor;
}

// The reference is to the live log: later accesses extend it and ClearPortLog empties it, so copy
// it to keep a snapshot.
const std::vector<PortAccess> &
EmuMachine::PortLog () const
{
  return S_->PortLog;
}

void
EmuMachine::ClearPortLog ()
{
  S_->PortLog.clear ();
}

void
EmuMachine::AttachPortDevice (uint16_t First, uint16_t Last, PortDevice *Device)
{
  // Only the pointer is stored, so the device must outlive its last access. A null Device makes
  // the range read as empty, hiding any device attached there earlier.
  S_->Ports.push_back ({ First, Last, Device });
}

uint32_t
EmuMachine::PortRead (uint16_t Port, uint8_t Width)
{
  CheckPortWidth ("PortRead", Width);
  // The access takes time before the device answers (the PM timer sees it).
  S_->Processor.Tsc += S_->Processor.TscPerAccess;
  PortDevice    *Device = DeviceAt (*S_, Port);
  // The mask trims both cases to the access width, so an empty port read with width 1 gives 0xFF,
  // and a device cannot return stray upper bits.
  const uint32_t Value  = (Device == nullptr ? 0xFFFFFFFFU : Device->Read (Port, Width)) & WidthMask (Width);
  S_->PortLog.push_back ({ false, Port, Width, Value });
  return Value;
}

void
EmuMachine::PortWrite (uint16_t Port, uint8_t Width, uint32_t Value)
{
  CheckPortWidth ("PortWrite", Width);
  Value &= WidthMask (Width);
  S_->Processor.Tsc += S_->Processor.TscPerAccess;
  // Logged before the device acts, with the value already masked, so the log holds exactly what
  // the device receives. Writes to an empty port are logged too.
  S_->PortLog.push_back ({ true, Port, Width, Value });
  PortDevice *Device = DeviceAt (*S_, Port);
  if (Device != nullptr) {
    Device->Write (Port, Width, Value);
  }
}

uint64_t
EmuMachine::MmioRead (uint64_t Address, uint8_t Width)
{
  CheckMmioWidth ("MmioRead", Width);
  uint64_t Value = 0;
  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    auto          It   = S_->Mmio.find (Address + Lane);
    const uint8_t Byte = It == S_->Mmio.end () ? MmioDefault : It->second;
    // The lowest address supplies the lowest byte: 0x34 followed by 0x12 reads as 0x1234. The cast
    // to 64 bits comes first so that lanes 4 to 7 can be shifted.
    Value |= static_cast<uint64_t> (Byte) << (8 * Lane);
  }

  S_->MmioLog.push_back ({ false, Address, Width, Value });
  return Value;
}

void
EmuMachine::MmioWrite (uint64_t Address, uint8_t Width, uint64_t Value)
{
  CheckMmioWidth ("MmioWrite", Width);
  // Width 8 skips the mask, as a shift by 64 is undefined and there is nothing to trim.
  if (Width < 8) {
    Value &= (1ULL << (8 * Width)) - 1;
  }

  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    S_->Mmio[Address + Lane] = static_cast<uint8_t> (Value >> (8 * Lane));
  }

  S_->MmioLog.push_back ({ true, Address, Width, Value });
}

void
EmuMachine::MmioPoke (uint64_t Address, const std::vector<uint8_t> &Bytes)
{
  // Unlike MmioWrite this adds nothing to the MMIO log, so contents can be prepared without
  // showing up among the logged accesses.
  for (size_t Index = 0; Index < Bytes.size (); Index++) {
    S_->Mmio[Address + Index] = Bytes[Index];
  }
}

const std::vector<EmuMachine::MmioAccess> &
EmuMachine::MmioLog () const
{
  return S_->MmioLog;
}

}  // namespace Emu
