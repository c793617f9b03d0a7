/** @file
  The emulated machine's private state, shared by the files of its areas:
  Machine.cpp (lifetime, call log, debug sink), Tables.cpp (system and
  service tables, configuration table, unmodelled services), HandleDatabase.cpp,
  Memory.cpp and PortBus.cpp (port bus and MMIO space).

  The table functions are free EFIAPI functions with the exact typedef'd
  signatures; they reach the state of the current machine through Live ().
  Nothing outside Emulator/Platform includes this header.
**/
#ifndef EMU_MACHINE_STATE_H_
#define EMU_MACHINE_STATE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <EmuCpu.h>
#include <EmuDevices.h>
#include <EmuGuid.h>
#include <EmuMachine.h>

namespace Emu {

struct ProtocolEntry {
  EFI_GUID Guid;
  void    *Interface;
  uint64_t Seq;  // installation order across the database
};

struct HandleRecord {
  std::vector<ProtocolEntry> Protocols;
};

struct MemoryBlock {
  Allocation Info;
  uint64_t   Seq;
};

/// Fails the N-th event counted from arming; one shot.
struct Countdown {
  unsigned   Left   = 0;
  EFI_STATUS Status = EFI_SUCCESS;

  void Arm (unsigned N, EFI_STATUS S)
  {
    Left   = N;
    Status = S;
  }

  bool Hit ()
  {
    if (Left == 0) {
      return false;
    }

    return --Left == 0;
  }
};

/// An event made by CreateEvent or CreateEventEx. Records stay allocated
/// until the machine goes, so a closed event's handle never aliases a new one.
struct EventRecord {
  uint32_t         Type;
  EFI_TPL          NotifyTpl;
  EFI_EVENT_NOTIFY Notify;
  void            *Context;
  bool             InGroup;
  EFI_GUID         Group;
  bool             Open;
};

struct PortRange {
  uint16_t    First;
  uint16_t    Last;
  PortDevice *Device;
};

struct EmuMachine::State {
  EFI_SYSTEM_TABLE                         System  = {};
  EFI_BOOT_SERVICES                        Boot    = {};
  EFI_RUNTIME_SERVICES                     Runtime = {};
  std::vector<EFI_CONFIGURATION_TABLE>     Config;
  std::vector<std::unique_ptr<uint64_t[]>> HobCopies;
  DXE_SERVICES                             Dxe          = {};
  bool                                     DxeInstalled = false;

  // Every handle ever made stays allocated until the machine goes, so a
  // stale handle never aliases a new one.
  std::vector<std::unique_ptr<HandleRecord>> HandleStore;
  std::vector<HandleRecord *>                LiveHandles;  // creation order
  uint64_t                                   NextProtocolSeq = 1;
  EFI_HANDLE                                 Image           = nullptr;
  alignas (8) uint8_t LoadedImageBlock[256]                  = {};

  std::map<uintptr_t, MemoryBlock> Memory;
  uint64_t                         NextMemorySeq = 1;
  Countdown                        FailAllocation;
  Countdown                        FailInstall;
  Countdown                        FailLocate;
  Countdown                        FailFree;
  Countdown                        FailCreateEvent;

  std::vector<std::unique_ptr<EventRecord>> Events;

  std::vector<ServiceCall> Calls;
  std::vector<std::string> Unsupported;
  std::vector<ResetCall>   Resets;
  EFI_TPL                  Tpl = TPL_APPLICATION;

  Cmos                    CmosDev;
  Uart16550               Com1Dev{ 0x3F8 };
  Uart16550               Com2Dev{ 0x2F8 };
  SuperIo                 SioDev;
  PmTimer                 TimerDev;
  Cpu                     Processor;
  std::vector<PortRange>  Ports;
  std::vector<PortAccess> PortLog;

  std::map<uint64_t, uint8_t>         Mmio;
  std::vector<EmuMachine::MmioAccess> MmioLog;

  DebugSinkInterface                  Sink          = {};
  bool                                SinkInstalled = false;
  uint32_t                            SinkMask      = 0;
  std::vector<DebugSinkRecord>        SinkWrites;
  std::vector<uint64_t>               SinkMaskQueries;
  std::vector<EmuMachine::SinkReport> SinkReports;
};

using State = EmuMachine::State;

//
// Machine.cpp: the live machine and the call log.
//

/// The current machine's state; aborts naming Who when no machine is alive.
State &Live (const char *Who);

/// Records a service call and returns its Status.
EFI_STATUS Log (State &S, const char *Name, EFI_STATUS Status);

//
// Tables.cpp: the system table with both service tables, and the
// configuration table.
//

/// Fills the system table and both service tables for Revision.
void FillSystemTable (State &S, uint32_t Revision);

void SetConfig (State &S, const EFI_GUID &Guid, void *Table);

/// False when no entry carries Guid.
bool RemoveConfig (State &S, const EFI_GUID &Guid);

//
// HandleDatabase.cpp.
//

/// Puts the handle database's boot services in their slots.
void InstallHandleServices (EFI_BOOT_SERVICES &Bs);

HandleRecord *NewHandle (State &S);

void AddProtocol (State &S, HandleRecord &Record, const EFI_GUID &Guid, void *Interface);

//
// Memory.cpp.
//

/// Puts the memory boot services in their slots.
void InstallMemoryServices (EFI_BOOT_SERVICES &Bs);

/// A pool block; callers have already consulted the allocation countdown.
EFI_STATUS PoolAllocate (State &S, EFI_MEMORY_TYPE Type, size_t Size, void **Buffer);

/// Releases every block still allocated (the machine is going).
void ReleaseAllMemory (State &S);

//
// Events.cpp.
//

/// Puts the event boot services in their slots.
void InstallEventServices (EFI_BOOT_SERVICES &Bs);

//
// PortBus.cpp.
//

/// Puts the machine's own devices on the port bus.
void AttachBoardDevices (State &S);

}  // namespace Emu

#endif  // EMU_MACHINE_STATE_H_
