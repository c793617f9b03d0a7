/** @file
  Port device models of the emulated platform: CMOS, 16550 UART, Super I/O
  configuration space and the ACPI PM timer.

  The byte-wide devices see a 16- or 32-bit access as consecutive byte
  accesses on consecutive ports, as the legacy bus splits them.
**/
#include <cstdio>
#include <cstdlib>

#include <EmuDevices.h>
#include <EmuMachine.h>

namespace Emu {

namespace {

template <typename ReadByteFn>
uint32_t
ReadBytes (uint16_t Port, uint8_t Width, ReadByteFn ReadByte)
{
  uint32_t Value = 0;
  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    Value |= static_cast<uint32_t> (ReadByte (static_cast<uint16_t> (Port + Lane))) << (8 * Lane);
  }

  return Value;
}

template <typename WriteByteFn>
void
WriteBytes (uint16_t Port, uint8_t Width, uint32_t Value, WriteByteFn WriteByte)
{
  for (uint8_t Lane = 0; Lane < Width; Lane++) {
    WriteByte (static_cast<uint16_t> (Port + Lane), static_cast<uint8_t> (Value >> (8 * Lane)));
  }
}

constexpr uint8_t  kLcrDlab                = 0x80;
constexpr uint8_t  kFcrEnable              = 0x01;
constexpr uint8_t  kFcrResetBits           = 0x06;  // receive and transmit FIFO reset, self-clearing
constexpr uint8_t  kSioLdnRegister         = 0x07;
constexpr uint8_t  kSioFirstDeviceRegister = 0x30;
constexpr uint64_t kPmTimerHz              = 3579545;

}  // namespace

//
// CMOS: the even port takes the index, the odd one carries data.
//
uint32_t
Cmos::Read (uint16_t Port, uint8_t Width)
{
  return ReadBytes (Port, Width, [this] (uint16_t P) -> uint8_t {
    // The index register is write-only.
    return (P & 1) ? Bytes[Index_] : 0xFF;
  });
}

void
Cmos::Write (uint16_t Port, uint8_t Width, uint32_t Value)
{
  WriteBytes (Port, Width, Value, [this] (uint16_t P, uint8_t Byte) {
    if (P & 1) {
      Bytes[Index_] = Byte;
    } else {
      Index_ = Byte & 0x7F;  // bit 7 masks NMI, not part of the index
    }
  });
}

//
// 16550 UART.
//
uint32_t
Uart16550::Read (uint16_t Port, uint8_t Width)
{
  return ReadBytes (Port, Width, [this] (uint16_t P) -> uint8_t {
    const uint16_t Offset = static_cast<uint16_t> (P - Base);
    const bool     Dlab   = (Lcr & kLcrDlab) != 0;
    switch (Offset) {
      case 0:
        return Dlab ? static_cast<uint8_t> (Divisor & 0xFF) : 0;
      case 1:
        return Dlab ? static_cast<uint8_t> (Divisor >> 8) : Ier;
      case 2:
        if (IirOverride >= 0) {
          return static_cast<uint8_t> (IirOverride);
        }
        return (Fcr & kFcrEnable) ? 0xC1 : 0x01;
      case 3:
        return Lcr;
      case 4:
        return Mcr;
      case 5:
        return Lsr;
      case 6:
        return Msr;
      case 7:
        return Scratch;
      default:
        return 0xFF;
    }
  });
}

void
Uart16550::Write (uint16_t Port, uint8_t Width, uint32_t Value)
{
  WriteBytes (Port, Width, Value, [this] (uint16_t P, uint8_t Byte) {
    const uint16_t Offset = static_cast<uint16_t> (P - Base);
    const bool     Dlab   = (Lcr & kLcrDlab) != 0;
    switch (Offset) {
      case 0:
        if (Dlab) {
          Divisor = static_cast<uint16_t> ((Divisor & 0xFF00) | Byte);
        } else {
          Transmitted.push_back (static_cast<char> (Byte));
        }
        break;
      case 1:
        if (Dlab) {
          Divisor = static_cast<uint16_t> ((Divisor & 0x00FF) | (Byte << 8));
        } else {
          Ier = Byte;
        }
        break;
      case 2:
        Fcr = static_cast<uint8_t> (Byte & ~kFcrResetBits);
        break;
      case 3:
        Lcr = Byte;
        break;
      case 4:
        Mcr = Byte;
        break;
      case 7:
        Scratch = Byte;
        break;
      default:
        break;  // LSR and MSR are read-only
    }
  });
}

//
// Super I/O configuration: even port index, odd port data.
//
uint32_t
SuperIo::Read (uint16_t Port, uint8_t Width)
{
  return ReadBytes (Port, Width, [this] (uint16_t P) -> uint8_t {
    if ((P & 1) == 0) {
      return Index_;
    }

    if (Index_ < kSioFirstDeviceRegister) {
      return Global[Index_];
    }

    auto Ldn = Device.find (Global[kSioLdnRegister]);
    if (Ldn == Device.end ()) {
      return 0x00;
    }

    auto Reg = Ldn->second.find (Index_);
    return Reg == Ldn->second.end () ? 0x00 : Reg->second;
  });
}

void
SuperIo::Write (uint16_t Port, uint8_t Width, uint32_t Value)
{
  WriteBytes (Port, Width, Value, [this] (uint16_t P, uint8_t Byte) {
    if ((P & 1) == 0) {
      Index_ = Byte;
    } else if (Index_ < kSioFirstDeviceRegister) {
      Global[Index_] = Byte;
    } else {
      Device[Global[kSioLdnRegister]][Index_] = Byte;
    }
  });
}

//
// PM timer: a 32-bit register whose byte lanes sit at Port & 3.
//
uint32_t
PmTimer::Read (uint16_t Port, uint8_t Width)
{
  uint32_t Counter = 0xFFFFFFFF;
  if (!Dead) {
    EmuMachine *Machine = EmuMachine::Current ();
    if (Machine == nullptr) {
      std::fprintf (stderr, "PmTimer::Read: no current EmuMachine to take the time from\n");
      std::abort ();
    }

    const Cpu &Clock = Machine->Processor ();
    if (Clock.TscHz == 0) {
      std::fprintf (stderr, "PmTimer::Read: Cpu::TscHz is 0\n");
      std::abort ();
    }

    const unsigned __int128 Ticks = static_cast<unsigned __int128> (Clock.Tsc) * kPmTimerHz / Clock.TscHz;
    Counter                       = static_cast<uint32_t> (Ticks & 0xFFFFFF);
  }

  const unsigned Shift = 8 * (Port & 3);
  uint64_t       Lanes = static_cast<uint64_t> (Counter) >> Shift;
  if (Width < 4) {
    Lanes &= (1ULL << (8 * Width)) - 1;
  }

  return static_cast<uint32_t> (Lanes);
}

}  // namespace Emu
