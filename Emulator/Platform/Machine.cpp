/** @file
  The emulated machine itself: its lifetime (one live machine at a time),
  the call log, and the recording debug sink.

  The areas live beside this file, sharing MachineState.h: Tables.cpp,
  HandleDatabase.cpp, Memory.cpp and PortBus.cpp.
**/
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MachineState.h"

namespace Emu {

namespace {

// Ties the one live EmuMachine to the free table functions, which have no object argument and
// reach its state through gState. The constructor fills the tables, creates the image handle and
// attaches the devices before it publishes the two pointers, and the destructor clears them again.
// Services append to the call log and the debug sink to its own records, which tests read back
// through the accessors.
EmuMachine *gCurrent   = nullptr;
State      *gState     = nullptr;
void (*gImageReset) () = nullptr;

//
// The debug sink's members: three record, the others are unused.
//
VOID EFIAPI
SinkWrite (CONST CHAR8 *Buffer, UINTN Length)
{
  State &S = Live ("debug sink Write");
  // The text is copied by Length, so it needs no terminator and outlives the caller's buffer. A
  // null Buffer is recorded as empty text with the Length that was passed.
  S.SinkWrites.push_back ({ Buffer == nullptr ? std::string () : std::string (Buffer, Length), Length });
}

EFI_STATUS EFIAPI
SinkUnused (VOID)
{
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI
SinkReportCode (UINTN Code, UINT64 Datum)
{
  State &S = Live ("debug sink ReportCode");
  S.SinkReports.push_back ({ Code, Datum });
  return EFI_SUCCESS;
}

UINTN EFIAPI
SinkGetLevelMask (UINTN Selector)
{
  State &S = Live ("debug sink GetLevelMask");
  // The selector is only recorded; the answer is the same mask for each one.
  S.SinkMaskQueries.push_back (Selector);
  return S.SinkMask;
}

}  // namespace

State &
Live (const char *Who)
{
  if (gState == nullptr) {
    std::fprintf (stderr, "EmuMachine: %s called with no live machine\n", Who);
    std::abort ();
  }

  return *gState;
}

EFI_STATUS
Log (State &S, const char *Name, EFI_STATUS Status)
{
  S.Calls.push_back ({ Name, Status });
  return Status;
}

//
// Lifetime.
//
EmuMachine::EmuMachine (uint32_t SystemTableRevision)
    : S_ (std::make_unique<State> ())
{
  if (gCurrent != nullptr) {
    std::fprintf (stderr, "EmuMachine: another machine is still alive; only one may exist at a time\n");
    std::abort ();
  }

  // Runs before any state is filled in, and again after each machine ends.
  if (gImageReset != nullptr) {
    gImageReset ();
  }

  State &S = *S_;
  FillSystemTable (S, SystemTableRevision);

  HandleRecord *Image = NewHandle (S);
  AddProtocol (S, *Image, LoadedImageProtocolGuid, S.LoadedImageBlock);
  S.Image = Image;

  AttachBoardDevices (S);

  // Published last, so a service called during set-up would abort in Live. Set-up code has to work
  // on S directly.
  gCurrent = this;
  gState   = S_.get ();
}

EmuMachine::~EmuMachine ()
{
  // Blocks are released while the state still exists, since S_ is destroyed only after this body.
  // The pointers are cleared before the reset function runs, so it must not call any service.
  ReleaseAllMemory (*S_);
  gCurrent = nullptr;
  gState   = nullptr;
  if (gImageReset != nullptr) {
    gImageReset ();
  }
}

EmuMachine *
EmuMachine::Current ()
{
  return gCurrent;
}

void
EmuMachine::SetImageReset (void (*Reset) ())
{
  // Kept across machines until replaced; null turns it off. Setting it does not call it.
  gImageReset = Reset;
}

//
// Call log.
//
const std::vector<ServiceCall> &
EmuMachine::Calls () const
{
  // The reference belongs to the machine and must not be used after it is gone. UnsupportedCalls
  // returns a copy, which may be kept.
  return S_->Calls;
}

std::vector<std::string>
EmuMachine::UnsupportedCalls () const
{
  return S_->Unsupported;
}

//
// Debug sink.
//
void
EmuMachine::InstallDebugSink (uint32_t Mask)
{
  S_->SinkMask = Mask;
  if (S_->SinkInstalled) {
    return;  // one producer; a second call only changes the mask
  }

  // The interface lives inside the state, so the pointer installed below stays valid as long as
  // the machine does.
  DebugSinkInterface &Sink = S_->Sink;
  Sink.Write               = SinkWrite;
  Sink.Unused1             = SinkUnused;
  Sink.Unused2             = SinkUnused;
  Sink.Unused3             = SinkUnused;
  Sink.ReportCode          = SinkReportCode;
  Sink.GetLevelMask        = SinkGetLevelMask;
  HandleRecord *Record     = NewHandle (*S_);
  AddProtocol (*S_, *Record, DebugSinkGuid, &Sink);
  S_->SinkInstalled = true;
}

const std::vector<DebugSinkRecord> &
EmuMachine::SinkWrites () const
{
  return S_->SinkWrites;
}

const std::vector<uint64_t> &
EmuMachine::SinkMaskQueries () const
{
  return S_->SinkMaskQueries;
}

const std::vector<EmuMachine::SinkReport> &
EmuMachine::SinkReports () const
{
  return S_->SinkReports;
}

}  // namespace Emu
