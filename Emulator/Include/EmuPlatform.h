/** @file
  The emulated platform for host tests: a small machine that behaves like
  real firmware, so that a test reads like a boot scenario.

  One EmuMachine is live at a time; its constructor makes it current (the
  host instance of CpuIoAccessLib forwards every port, MMIO and CPU access to
  the current machine) and its destructor releases everything it owns. A
  second live instance, or a seam access with no machine, aborts loudly.

  Nothing here is linked into the firmware image.
**/
#ifndef EMU_PLATFORM_H_
#define EMU_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <PiDxe.h>
}

namespace Emu {

/// The bytes of a built list and the offset of its end: where the builder
/// put the end HOB, or the size of a list built without one. The machine
/// records that end in the PHIT HOB when it installs the list.
class BuiltHobList : public std::vector<uint8_t> {
 public:
  BuiltHobList (std::vector<uint8_t> Bytes, size_t End)
      : std::vector<uint8_t> (std::move (Bytes)), End (End) {}

  size_t End;
};

/// Builds a HOB list as real bytes: each HOB 8-byte aligned, HobLength the
/// padded size, ended by the end HOB (type 0xFFFF, length 8).
class HobListBuilder {
 public:
  /// Starts the list with a PHIT HOB (type 1, 56 bytes), as firmware does.
  HobListBuilder &AddHandoff ();
  /// GUID HOB: header, Name, then Data; HobLength = 24 + Size rounded up to 8.
  HobListBuilder &AddGuidHob (const EFI_GUID &Name, const void *Data, size_t Size);
  HobListBuilder &AddGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data);
  /// A HOB of any other type with Length bytes in all (zero body).
  HobListBuilder &AddHob (uint16_t Type, uint16_t Length);
  /// Raw bytes appended as they are (for malformed lists).
  HobListBuilder &AddRaw (const std::vector<uint8_t> &Bytes);
  /// The bytes, with the end HOB appended unless WithEnd is false; either
  /// way End is Build's own end, not one read back from the HOB lengths.
  BuiltHobList Build (bool WithEnd = true) const;

 private:
  std::vector<uint8_t> Bytes_;
};

//
// Single HOBs and payloads as bytes, for lists the builder would not make
// (unpadded, wrong lengths) and for payloads put together field by field.
//

/// A HOB header exactly as given (no padding, any HobLength), then Body.
std::vector<uint8_t> RawHob (uint16_t Type, uint16_t Length, const std::vector<uint8_t> &Body = {});
/// A GUID HOB whose HobLength says exactly 24 + Data.size (), unpadded;
/// append it with AddRaw.
std::vector<uint8_t> ExactGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data);
/// The Size low bytes of Value, least significant first.
std::vector<uint8_t> Le (uint64_t Value, size_t Size);
/// The parts one after the other.
std::vector<uint8_t> Cat (std::initializer_list<std::vector<uint8_t>> Parts);
/// The 16 bytes of Guid as it lies in memory.
std::vector<uint8_t> GuidBytes (const EFI_GUID &Guid);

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

/// The CPU model: interrupt flag, pause and breakpoint counts, a time-stamp
/// counter that advances by TscPerPause on each pause and TscPerAccess on
/// each port access or TSC read.
struct Cpu {
  bool     InterruptsEnabled = true;
  uint64_t PauseCount        = 0;
  uint64_t BreakpointCount   = 0;
  uint64_t Tsc               = 1000000;
  uint64_t TscHz             = 2000000000;  // the model's clock, for the PM timer
  uint64_t TscPerPause       = 100;
  uint64_t TscPerAccess      = 50;
  uint64_t InterruptToggles  = 0;  // every change of the interrupt flag
  /// Called on each breakpoint / pause after counting (may end a test).
  std::function<void ()> OnBreakpoint;
  std::function<void ()> OnPause;
};

/// One call of a boot service.
struct ServiceCall {
  std::string Name;
  EFI_STATUS  Status;
};

/// One pool or page block the machine handed out and still accounts for.
struct Allocation {
  void           *Address;
  size_t          Size;  // bytes (pages: Pages * 4096)
  EFI_MEMORY_TYPE Type;
  bool            IsPages;
};

/// One Write call the recording debug sink received.
struct DebugSinkRecord {
  std::string Text;    // text received by Write, as given (Length bytes)
  uint64_t    Length;  // the Length argument
};

/// The interface record the recording debug sink installs: 6 pointer-sized
/// function members whose Write, ReportCode and GetLevelMask (1st, 5th, 6th)
/// record their calls; the others answer EFI_UNSUPPORTED.
struct DebugSinkInterface {
  VOID (EFIAPI *Write)
  (CONST CHAR8 *Buffer, UINTN Length);
  EFI_STATUS (EFIAPI *Unused1)
  (VOID);
  EFI_STATUS (EFIAPI *Unused2)
  (VOID);
  EFI_STATUS (EFIAPI *Unused3)
  (VOID);
  EFI_STATUS (EFIAPI *ReportCode)
  (UINTN Code, UINT64 Datum);
  UINTN (EFIAPI *GetLevelMask)
  (UINTN Selector);
};

/// One call of the runtime ResetSystem service.
struct ResetCall {
  EFI_RESET_TYPE       Type;
  EFI_STATUS           Status;
  std::vector<uint8_t> Data;  // DataSize bytes of ResetData (empty when NULL)
};

/// GUIDs the machine produces or consumes.
extern const EFI_GUID DevicePathProtocolGuid;   // 09576E91-6D3F-11D2-8E39-00A0C969723B
extern const EFI_GUID LoadedImageProtocolGuid;  // 5B1B31A1-9562-11D2-8E3F-00A0C969723B
extern const EFI_GUID HobListGuid;              // 7739F24C-93D7-11D4-9A3A-0090273FC14D
extern const EFI_GUID DxeServicesTableGuid;     // 05AD34BA-6F02-4214-952E-4DA0398E2BB9
extern const EFI_GUID DebugSinkGuid;            // ABD42415-C454-4718-BE06-4123E143685A

class EmuMachine {
 public:
  explicit EmuMachine (uint32_t SystemTableRevision = EFI_2_70_SYSTEM_TABLE_REVISION);
  ~EmuMachine ();
  EmuMachine (const EmuMachine &)            = delete;
  EmuMachine &operator= (const EmuMachine &) = delete;

  // --- firmware tables (Platform/Tables.cpp) ---
  EFI_SYSTEM_TABLE     *SystemTable ();
  EFI_BOOT_SERVICES    *BootServices ();
  EFI_RUNTIME_SERVICES *RuntimeServices ();
  /// ResetSystem calls, in order (the service records and returns).
  const std::vector<ResetCall> &Resets () const;
  /// A handle that stands for the driver image (created by the machine).
  EFI_HANDLE ImageHandle ();

  /// Appends a configuration table entry (or replaces the table of an entry
  /// with the same GUID).
  void SetConfigurationTable (const EFI_GUID &Guid, void *Table);
  void RemoveConfigurationTable (const EFI_GUID &Guid);
  /// Copies the bytes to 8-aligned memory owned by the machine, points the
  /// HOB-list configuration entry at them and returns the copy's address.
  /// A list starting with a PHIT HOB whose EfiEndOfHobList is 0 gets the end
  /// its producer knows: the builder's end, or the end of bytes put together
  /// by hand. A non-zero EfiEndOfHobList is kept as the test wrote it.
  uint8_t *InstallHobList (const BuiltHobList &List);
  uint8_t *InstallHobList (const std::vector<uint8_t> &Bytes);
  /// Installs a DXE services table (header only) in the configuration table.
  void  InstallDxeServicesTable ();
  void *DxeServicesTable ();

  // --- handle database (Platform/HandleDatabase.cpp) ---
  /// Installs directly (not counted as a service call; for test set-up).
  EFI_HANDLE              InstallProtocol (EFI_HANDLE Handle, const EFI_GUID &Guid, void *Interface);
  std::vector<EFI_HANDLE> HandlesWith (const EFI_GUID &Guid) const;
  /// The interface of Guid on Handle, or nullptr.
  void *InterfaceOn (EFI_HANDLE Handle, const EFI_GUID &Guid) const;
  /// Number of protocol interfaces installed on Handle.
  size_t ProtocolCount (EFI_HANDLE Handle) const;
  size_t HandleCount () const;

  // --- memory and fault injection (Platform/Memory.cpp) ---
  std::vector<Allocation> Outstanding () const;
  /// Fails the N-th (1-based, counted from now) pool or page allocation
  /// with EFI_OUT_OF_RESOURCES.
  void FailAllocation (unsigned N);
  /// Fails the N-th (1-based, from now) InstallProtocolInterface or
  /// InstallMultipleProtocolInterfaces call with Status.
  void FailInstall (unsigned N, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  /// Fails the N-th (1-based, from now) LocateProtocol call with Status.
  void FailLocate (unsigned N, EFI_STATUS Status = EFI_NOT_FOUND);
  /// Fails the N-th (1-based, from now) FreePages / FreePool call with Status
  /// (memory stays allocated).
  void FailFree (unsigned N, EFI_STATUS Status = EFI_INVALID_PARAMETER);

  // --- events (Platform/Events.cpp) ---
  /// Fails the N-th (1-based, from now) CreateEvent / CreateEventEx call with Status.
  void FailCreateEvent (unsigned N, EFI_STATUS Status = EFI_OUT_OF_RESOURCES);
  /// Events made and not closed yet.
  size_t OpenEventCount () const;
  /// Signals Group as a boot manager does (an event of its own in the group,
  /// signalled, closed): every open event of the group runs.
  EFI_STATUS SignalEventGroup (const EFI_GUID &Group);

  // --- call log (Platform/Machine.cpp) ---
  const std::vector<ServiceCall> &Calls () const;
  /// Names of services called that the machine does not model.
  std::vector<std::string> UnsupportedCalls () const;

  // --- hardware (Platform/PortBus.cpp; the device models in Platform/Devices.cpp) ---
  Cmos      &CmosDevice ();
  Uart16550 &Com1 ();  // 0x3F8
  Uart16550 &Com2 ();  // 0x2F8
  SuperIo   &SuperIoDevice ();
  PmTimer   &Timer ();
  Cpu       &Processor ();
  /// Every port access in order.
  const std::vector<PortAccess> &PortLog () const;
  void                           ClearPortLog ();
  /// Attaches a device model to a port range (replaces the default for it).
  void AttachPortDevice (uint16_t First, uint16_t Last, PortDevice *Device);
  /// Ports without a device read all-ones of their width (0x84, 0xCB0 and
  /// 0xE8..0xEB are such ports: reads give 0xFF.., writes are only logged).
  uint32_t PortRead (uint16_t Port, uint8_t Width);
  void     PortWrite (uint16_t Port, uint8_t Width, uint32_t Value);

  /// MMIO: a sparse byte space; unwritten bytes read MmioDefault.
  uint8_t  MmioDefault = 0x00;
  uint64_t MmioRead (uint64_t Address, uint8_t Width);
  void     MmioWrite (uint64_t Address, uint8_t Width, uint64_t Value);
  void     MmioPoke (uint64_t Address, const std::vector<uint8_t> &Bytes);
  struct MmioAccess {
    bool     Write;
    uint64_t Address;
    uint8_t  Width;
    uint64_t Value;
  };
  const std::vector<MmioAccess> &MmioLog () const;

  // --- debug sink (Platform/Machine.cpp) ---
  /// Installs a recording debug sink (GUID ABD42415-C454-4718-BE06-4123E143685A)
  /// on a new handle; GetLevelMask answers Mask.
  void                                InstallDebugSink (uint32_t Mask);
  const std::vector<DebugSinkRecord> &SinkWrites () const;
  /// Selectors GetLevelMask was asked with, in order.
  const std::vector<uint64_t> &SinkMaskQueries () const;
  struct SinkReport {
    uint64_t Code;
    uint64_t Datum;
  };
  const std::vector<SinkReport> &SinkReports () const;

  /// The machine whose constructor ran last and is still alive, or nullptr.
  static EmuMachine *Current ();

  /// Sets what returns the image under test to its load-time state. It runs
  /// as each machine is built and again as it goes, so that every machine
  /// runs a freshly loaded image and no global of the image is left pointing
  /// into a machine that is gone. nullptr (the default) runs nothing.
  static void SetImageReset (void (*Reset) ());

  /// The machine's state, private to Platform/ (MachineState.h); named here
  /// so that the service functions there can reach it.
  struct State;

 private:
  uint8_t *InstallHobListEndingAt (const std::vector<uint8_t> &Bytes, size_t End);

  std::unique_ptr<State> S_;
};

/// A GUID from the four parts of its text form (D4 takes exactly 8 bytes).
EFI_GUID MakeGuid (uint32_t D1, uint16_t D2, uint16_t D3, std::initializer_list<uint8_t> D4);
/// Whether A and B are the same 16 bytes.
bool GuidEqual (const EFI_GUID &A, const EFI_GUID &B);

/// One port access as text, so that a failing comparison of logs reads
/// well: "out 3FB=80", "in 3FD=60" at width 1, the width in bits otherwise
/// ("out32 E8=4C6F6F70").
std::string Describe (const PortAccess &Access);
/// One MMIO access as text: "rd1 800000FC=00", "wr4 3F8=00000061".
std::string Describe (const EmuMachine::MmioAccess &Access);
/// The machine's MMIO log as text, one Describe line an access, restricted
/// to accesses whose address lies in First..Last.
std::vector<std::string> DescribeMmioLog (const EmuMachine &Machine, uint64_t First = 0, uint64_t Last = ~0ull);

}  // namespace Emu

#endif  // EMU_PLATFORM_H_
