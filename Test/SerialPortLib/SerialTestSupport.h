// Shared helpers of the serial output tests: port and MMIO logs as text, and
// a UART model whose status registers follow a script, for waits.
#ifndef SERIAL_TEST_SUPPORT_H_
#define SERIAL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <EmuDevices.h>
#include <EmuMachine.h>
extern "C" {
#include <Library/SerialPortLib.h>
}

namespace SerialTest {

// Port and MMIO accesses as text ("out 3FB=80", "rd1 800000FC=00").
using Emu::Describe;

using Lines = std::vector<std::string>;

// The port log as text, restricted to ports First..Last.
inline Lines
Ports (const Emu::EmuMachine &Machine, uint16_t First = 0, uint16_t Last = 0xFFFF)
{
  Lines Result;

  for (const auto &Access : Machine.PortLog ()) {
    if ((Access.Port >= First) && (Access.Port <= Last)) {
      Result.push_back (Describe (Access));
    }
  }

  return Result;
}

// The port log of the two UARTs only.
inline Lines
UartPorts (const Emu::EmuMachine &Machine)
{
  Lines Result;

  for (const auto &Access : Machine.PortLog ()) {
    if (((Access.Port >= 0x3F8) && (Access.Port <= 0x3FF)) || ((Access.Port >= 0x2F8) && (Access.Port <= 0x2FF))) {
      Result.push_back (Describe (Access));
    }
  }

  return Result;
}

inline Lines
Join (std::initializer_list<Lines> Parts)
{
  Lines Result;

  for (const auto &Part : Parts) {
    Result.insert (Result.end (), Part.begin (), Part.end ());
  }

  return Result;
}

inline std::string
Out (uint16_t Port, uint8_t Value)
{
  return Describe (Emu::PortAccess{ true, Port, 1, Value });
}

inline std::string
In (uint16_t Port, uint8_t Value)
{
  return Describe (Emu::PortAccess{ false, Port, 1, Value });
}

// A 16550 at the same ports as Inner whose line status, modem status and
// interrupt identification reads take the next scripted value while one is
// left, and Inner's value afterwards. Everything else, and every write, goes
// to Inner, so Inner still captures what is transmitted. OnTransmit runs
// after each byte written to the holding register.
class ScriptedUart : public Emu::PortDevice {
 public:
  explicit ScriptedUart (Emu::Uart16550 &Inner)
      : Inner_ (Inner) {}

  std::deque<uint8_t>                Lsr;
  std::deque<uint8_t>                Msr;
  std::deque<uint8_t>                Iir;
  std::function<void (uint8_t Byte)> OnTransmit;

  uint32_t
  Read (uint16_t Port, uint8_t Width) override
  {
    std::deque<uint8_t> *Script = nullptr;

    switch (Port - Inner_.Base) {
      case 2:
        Script = &Iir;
        break;
      case 5:
        Script = &Lsr;
        break;
      case 6:
        Script = &Msr;
        break;
      default:
        break;
    }

    if ((Width == 1) && (Script != nullptr) && !Script->empty ()) {
      const uint8_t Value = Script->front ();
      Script->pop_front ();
      return Value;
    }

    return Inner_.Read (Port, Width);
  }

  void
  Write (uint16_t Port, uint8_t Width, uint32_t Value) override
  {
    const bool Transmit = (Port == Inner_.Base) && ((Inner_.Lcr & 0x80) == 0);

    Inner_.Write (Port, Width, Value);
    if (Transmit && OnTransmit) {
      OnTransmit (static_cast<uint8_t> (Value));
    }
  }

 private:
  Emu::Uart16550 &Inner_;
};

inline UINTN
Send (const std::string &Text)
{
  std::vector<UINT8> Bytes (Text.begin (), Text.end ());

  Bytes.push_back (0);  // never a null pointer, even for an empty text
  return SerialPortWrite (Bytes.data (), Text.size ());
}

// A text of Count distinct printable bytes.
inline std::string
Pattern (size_t Count)
{
  std::string Text;

  for (size_t Index = 0; Index < Count; Index++) {
    Text.push_back (static_cast<char> ('A' + (Index % 26)));
  }

  return Text;
}

/// The PCI Express configuration window of this build.
constexpr uint64_t kWindowFirst = 0x80000000;
constexpr uint64_t kWindowLast  = 0x9FFFFFFF;

/// A little-endian 32-bit value as the bytes MmioPoke takes.
inline std::vector<uint8_t>
Dword (uint32_t Value)
{
  return { static_cast<uint8_t> (Value), static_cast<uint8_t> (Value >> 8),
           static_cast<uint8_t> (Value >> 16), static_cast<uint8_t> (Value >> 24) };
}

/// MMIO accesses outside the PCI configuration window: the UART registers.
inline std::vector<std::string>
UartMmio (const Emu::EmuMachine &Machine)
{
  std::vector<std::string> Result;

  for (const auto &Access : Machine.MmioLog ()) {
    if ((Access.Address < kWindowFirst) || (Access.Address > kWindowLast)) {
      Result.push_back (Describe (Access));
    }
  }

  return Result;
}

}  // namespace SerialTest

#endif  // SERIAL_TEST_SUPPORT_H_
