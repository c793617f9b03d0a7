/** @file
  The emulated platform for host tests: a small machine that behaves like
  real firmware, so that a test reads like a boot scenario.

  One EmuMachine is live at a time; its constructor makes it current (the
  host instance of CpuIoAccessLib forwards every port, MMIO and CPU access to
  the current machine) and its destructor releases everything it owns. A
  second live instance, or a seam access with no machine, aborts loudly.

  Beside this header, each with one area: EmuHobBuilder.h (HOB lists as
  bytes), EmuDevices.h (the port bus's device models), EmuCpu.h (the CPU
  model) and EmuGuid.h (GUID helpers). Nothing here is linked into the
  firmware image.
**/
#ifndef EMU_MACHINE_H_
#define EMU_MACHINE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <PiDxe.h>
}

#include <EmuCpu.h>
#include <EmuDevices.h>
#include <EmuHobBuilder.h>

namespace Emu {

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

/// One MMIO access as text: "rd1 800000FC=00", "wr4 3F8=00000061".
std::string Describe (const EmuMachine::MmioAccess &Access);
/// The machine's MMIO log as text, one Describe line an access, restricted
/// to accesses whose address lies in First..Last.
std::vector<std::string> DescribeMmioLog (const EmuMachine &Machine, uint64_t First = 0, uint64_t Last = ~0ull);

}  // namespace Emu

#endif  // EMU_MACHINE_H_
