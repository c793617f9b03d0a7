/** @file
  The emulated machine's events: notify functions run on SignalEvent at
  their TPL, a group's signal reaches every open member and no other, a
  closed event is gone, and refusals change nothing.
**/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <EmuGuid.h>
#include <EmuMachine.h>

using namespace Emu;

namespace {

EFI_GUID GroupA = MakeGuid (0x11111111, 0x1111, 0x1111, { 1, 1, 1, 1, 1, 1, 1, 1 });
EFI_GUID GroupB = MakeGuid (0x22222222, 0x2222, 0x2222, { 2, 2, 2, 2, 2, 2, 2, 2 });

// What each notify saw: its context's name and the TPL it ran at.
std::vector<std::string> gRuns;

VOID EFIAPI
Record (EFI_EVENT, VOID *Context)
{
  EFI_TPL Tpl = EmuMachine::Current ()->BootServices ()->RaiseTPL (TPL_HIGH_LEVEL);
  EmuMachine::Current ()->BootServices ()->RestoreTPL (Tpl);
  gRuns.push_back (std::string (static_cast<const char *> (Context)) + "@" + std::to_string (Tpl));
}

// Closes its own event while the group's signal is running.
EFI_EVENT gSelf = nullptr;

VOID EFIAPI
CloseSelf (EFI_EVENT Event, VOID *Context)
{
  Record (Event, Context);
  EmuMachine::Current ()->BootServices ()->CloseEvent (gSelf);
}

class Events : public ::testing::Test {
 protected:
  void SetUp () override { gRuns.clear (); }

  EmuMachine         M;
  EFI_BOOT_SERVICES *Bs = M.BootServices ();
};

// A plain event's function runs once per signal, at its TPL; closing ends it.
TEST_F (Events, PlainEventRunsPerSignalUntilClosed)
{
  EFI_EVENT E = nullptr;
  ASSERT_EQ (Bs->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, (VOID *)"plain", &E), EFI_SUCCESS);
  EXPECT_EQ (M.OpenEventCount (), 1u);
  EXPECT_EQ (Bs->SignalEvent (E), EFI_SUCCESS);
  EXPECT_EQ (Bs->SignalEvent (E), EFI_SUCCESS);
  EXPECT_EQ (gRuns, (std::vector<std::string>{ "plain@16", "plain@16" }));
  EXPECT_EQ (Bs->CloseEvent (E), EFI_SUCCESS);
  EXPECT_EQ (M.OpenEventCount (), 0u);
  EXPECT_EQ (Bs->SignalEvent (E), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->CloseEvent (E), EFI_INVALID_PARAMETER);
  EXPECT_EQ (gRuns.size (), 2u);
  // The TPL calls are the notify's own; the event services are modelled.
  EXPECT_EQ (M.UnsupportedCalls (), (std::vector<std::string>{ "RaiseTPL", "RestoreTPL" }));
}

// A group's signal runs every open member in creation order, and only them.
TEST_F (Events, GroupSignalReachesOpenMembersOnly)
{
  EFI_EVENT First, Second, Closed, Other;
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, "first", &GroupA, &First), EFI_SUCCESS);
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, "closed", &GroupA, &Closed), EFI_SUCCESS);
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, "other", &GroupB, &Other), EFI_SUCCESS);
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, "second", &GroupA, &Second), EFI_SUCCESS);
  ASSERT_EQ (Bs->CloseEvent (Closed), EFI_SUCCESS);
  EXPECT_EQ (Bs->SignalEvent (Second), EFI_SUCCESS);
  EXPECT_EQ (gRuns, (std::vector<std::string>{ "first@8", "second@16" }));
  gRuns.clear ();
  EXPECT_EQ (M.SignalEventGroup (GroupB), EFI_SUCCESS);
  EXPECT_EQ (gRuns, (std::vector<std::string>{ "other@8" }));
  EXPECT_EQ (M.OpenEventCount (), 3u);
}

// A member that closes itself during the signal runs once, the rest still run.
TEST_F (Events, MemberClosingItselfRunsOnce)
{
  EFI_EVENT After;
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CloseSelf, "self", &GroupA, &gSelf), EFI_SUCCESS);
  ASSERT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, "after", &GroupA, &After), EFI_SUCCESS);
  EXPECT_EQ (M.SignalEventGroup (GroupA), EFI_SUCCESS);
  EXPECT_EQ (M.SignalEventGroup (GroupA), EFI_SUCCESS);
  EXPECT_EQ (gRuns, (std::vector<std::string>{ "self@8", "after@8", "after@8" }));
}

// Refused creations leave no event: no function, a wrong type or TPL, no out
// pointer, and an injected failure.
TEST_F (Events, RefusedCreationsMakeNothing)
{
  EFI_EVENT E = nullptr;
  EXPECT_EQ (Bs->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr, nullptr, &E), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->CreateEvent (0, TPL_CALLBACK, Record, nullptr, &E), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->CreateEvent (EVT_NOTIFY_SIGNAL, TPL_APPLICATION, Record, nullptr, &E), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, nullptr, &GroupA, nullptr), EFI_INVALID_PARAMETER);
  M.FailCreateEvent (1, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Bs->CreateEventEx (EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, nullptr, &GroupA, &E), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (E, nullptr);
  EXPECT_EQ (M.OpenEventCount (), 0u);
  EXPECT_EQ (Bs->SignalEvent (nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
