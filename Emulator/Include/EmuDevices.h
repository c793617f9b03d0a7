/** @file
  The emulated machine's port bus and its device models: RTC CMOS, 16550
  UARTs, Super I/O configuration and the ACPI PM timer
  (Platform/Devices.cpp; the bus itself in Platform/PortBus.cpp).
**/
#ifndef EMU_DEVICES_H_
#define EMU_DEVICES_H_

#include <cstdint>
#include <map>
#include <string>

namespace Emu {

/// One access seen on the port bus.
struct PortAccess {
  bool     Write;
  uint16_t Port;
  uint8_t  Width;  // 1, 2 or 4 bytes
  uint32_t Value;
  bool     operator== (const PortAccess &) const = default;
};

/// A device model on the port bus.
class PortDevice {
 public:
  virtual ~PortDevice ()                                                = default;
  virtual uint32_t Read (uint16_t Port, uint8_t Width)                  = 0;
  virtual void     Write (uint16_t Port, uint8_t Width, uint32_t Value) = 0;
};

/// RTC CMOS: index port 0x70, data port 0x71, 128 bytes (index bit 7 ignored).
class Cmos : public PortDevice {
 public:
  uint8_t  Bytes[128] = {};
  uint32_t Read (uint16_t Port, uint8_t Width) override;
  void     Write (uint16_t Port, uint8_t Width, uint32_t Value) override;

 private:
  uint8_t Index_ = 0;
};

/// A 16550 UART at Base (8 ports). Captures what is transmitted.
class Uart16550 : public PortDevice {
 public:
  explicit Uart16550 (uint16_t Base)
      : Base (Base) {}
  const uint16_t Base;
  // Register state; tests may preset them ("already programmed by firmware").
  uint8_t  Ier = 0, Lcr = 0, Mcr = 0, Fcr = 0, Scratch = 0;
  uint16_t Divisor = 0;
  uint8_t  Lsr     = 0x60;  // THR empty and transmitter empty
  uint8_t  Msr     = 0x30;  // CTS and DSR
  /// When set, IIR reads this value instead of the one derived from FCR
  /// (0xC1 with FIFOs enabled, 0x01 without).
  int         IirOverride = -1;
  std::string Transmitted;  // bytes written to THR with DLAB clear
  uint32_t    Read (uint16_t Port, uint8_t Width) override;
  void        Write (uint16_t Port, uint8_t Width, uint32_t Value) override;
};

/// Super I/O configuration: index port 0x4E, data port 0x4F; registers
/// 0x30..0xFF are per logical device (selected by register 0x07).
class SuperIo : public PortDevice {
 public:
  uint8_t                                       Global[0x30] = {};
  std::map<uint8_t, std::map<uint8_t, uint8_t>> Device;  // [ldn][reg]
  uint32_t                                      Read (uint16_t Port, uint8_t Width) override;
  void                                          Write (uint16_t Port, uint8_t Width, uint32_t Value) override;

 private:
  uint8_t Index_ = 0;
};

/// ACPI PM timer at 0x508: a 24-bit counter at 3.579545 MHz derived from the
/// CPU's time-stamp counter. When Dead, reads 0xFFFFFFFF (as q35 does there).
class PmTimer : public PortDevice {
 public:
  bool     Dead = false;
  uint32_t Read (uint16_t Port, uint8_t Width) override;
  void     Write (uint16_t, uint8_t, uint32_t) override {}
};

/// One port access as text, so that a failing comparison of logs reads
/// well: "out 3FB=80", "in 3FD=60" at width 1, the width in bits otherwise
/// ("out32 E8=4C6F6F70").
std::string Describe (const PortAccess &Access);

}  // namespace Emu

#endif  // EMU_DEVICES_H_
