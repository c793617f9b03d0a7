/** @file
  The emulated machine's events: CreateEvent, CreateEventEx (event groups),
  SignalEvent and CloseEvent. A notify-signal event's function runs during
  SignalEvent at its own TPL, as firmware at TPL_APPLICATION dispatches it;
  signalling an event of a group runs every open event of that group.
  Timers and waiting are not modelled.
**/
#include <cstring>
#include <memory>
#include <vector>

#include "MachineState.h"

namespace Emu {

namespace {

EventRecord *
Find (State &S, EFI_EVENT Event)
{
  for (const std::unique_ptr<EventRecord> &Record : S.Events) {
    if ((Record.get () == Event) && Record->Open) {
      return Record.get ();
    }
  }

  return nullptr;
}

EFI_STATUS
Create (State &S, const char *Name, UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY Notify, CONST VOID *Context, CONST EFI_GUID *Group, EFI_EVENT *Event)
{
  if (Event == nullptr) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  // Only notify-signal events are modelled; they need a function and a callback level.
  if ((Type != EVT_NOTIFY_SIGNAL) || (Notify == nullptr) || (NotifyTpl <= TPL_APPLICATION) || (NotifyTpl > TPL_HIGH_LEVEL)) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (S.FailCreateEvent.Hit ()) {
    return Log (S, Name, S.FailCreateEvent.Status);
  }

  auto Record = std::make_unique<EventRecord> (EventRecord{ Type, NotifyTpl, Notify, const_cast<void *> (Context), Group != nullptr, {}, true });
  if (Group != nullptr) {
    Record->Group = *Group;
  }

  *Event = Record.get ();
  S.Events.push_back (std::move (Record));
  return Log (S, Name, EFI_SUCCESS);
}

void
Notify (State &S, EventRecord &Record)
{
  EFI_TPL Old = S.Tpl;
  S.Tpl       = Record.NotifyTpl;
  Record.Notify (&Record, Record.Context);
  S.Tpl = Old;
}

/// The boot manager's own member of a group it signals does nothing.
VOID EFIAPI
NothingToDo (EFI_EVENT, VOID *)
{
}

EFI_STATUS EFIAPI
BsCreateEvent (UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext, EFI_EVENT *Event)
{
  return Create (Live ("CreateEvent"), "CreateEvent", Type, NotifyTpl, NotifyFunction, NotifyContext, nullptr, Event);
}

EFI_STATUS EFIAPI
BsCreateEventEx (UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction, CONST VOID *NotifyContext, CONST EFI_GUID *EventGroup, EFI_EVENT *Event)
{
  return Create (Live ("CreateEventEx"), "CreateEventEx", Type, NotifyTpl, NotifyFunction, NotifyContext, EventGroup, Event);
}

EFI_STATUS EFIAPI
BsSignalEvent (EFI_EVENT Event)
{
  State       &S      = Live ("SignalEvent");
  EventRecord *Record = Find (S, Event);
  if (Record == nullptr) {
    return Log (S, "SignalEvent", EFI_INVALID_PARAMETER);
  }

  Log (S, "SignalEvent", EFI_SUCCESS);
  if (!Record->InGroup) {
    Notify (S, *Record);
    return EFI_SUCCESS;
  }

  // The group as it is now; a function that closes an event of it (its own
  // included) keeps that one from running later in this signal.
  std::vector<EventRecord *> Members;
  for (const std::unique_ptr<EventRecord> &Other : S.Events) {
    if (Other->Open && Other->InGroup && (std::memcmp (&Other->Group, &Record->Group, sizeof (EFI_GUID)) == 0)) {
      Members.push_back (Other.get ());
    }
  }

  for (EventRecord *Member : Members) {
    if (Member->Open) {
      Notify (S, *Member);
    }
  }

  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
BsCloseEvent (EFI_EVENT Event)
{
  State       &S      = Live ("CloseEvent");
  EventRecord *Record = Find (S, Event);
  if (Record == nullptr) {
    return Log (S, "CloseEvent", EFI_INVALID_PARAMETER);
  }

  Record->Open = false;
  return Log (S, "CloseEvent", EFI_SUCCESS);
}

}  // namespace

void
InstallEventServices (EFI_BOOT_SERVICES &Bs)
{
  Bs.CreateEvent   = BsCreateEvent;
  Bs.CreateEventEx = BsCreateEventEx;
  Bs.SignalEvent   = BsSignalEvent;
  Bs.CloseEvent    = BsCloseEvent;
}

void
EmuMachine::FailCreateEvent (unsigned N, EFI_STATUS Status)
{
  S_->FailCreateEvent.Arm (N, Status);
}

size_t
EmuMachine::OpenEventCount () const
{
  size_t Count = 0;
  for (const std::unique_ptr<EventRecord> &Record : S_->Events) {
    Count += Record->Open ? 1 : 0;
  }

  return Count;
}

EFI_STATUS
EmuMachine::SignalEventGroup (const EFI_GUID &Group)
{
  EFI_BOOT_SERVICES *Bs = BootServices ();
  EFI_EVENT          Event;
  EFI_STATUS         Status = Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NothingToDo, nullptr, &Group, &Event);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Bs->SignalEvent (Event);
  return Bs->CloseEvent (Event);
}

}  // namespace Emu
