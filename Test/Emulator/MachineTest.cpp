/** @file
  Machine lifetime and the recording debug sink.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <EmuGuid.h>
#include <EmuMachine.h>

using namespace Emu;

// A second machine while one is alive aborts with a clear message.
TEST (MachineDeathTest, SecondLiveMachineAborts)
{
  EXPECT_DEATH (
    {
      EmuMachine First;
      EmuMachine Second;
    },
    "another machine is still alive"
  );
}

// A machine registers itself as current while it lives, and the next one starts fresh.
TEST (MachineLifetime, CurrentAndFreshState)
{
  EXPECT_EQ (EmuMachine::Current (), nullptr);
  {
    EmuMachine M;
    EXPECT_EQ (EmuMachine::Current (), &M);
    int Iface = 0;
    M.InstallProtocol (nullptr, DebugSinkGuid, &Iface);
    M.PortWrite (0x80, 1, 1);
    void *Block = nullptr;
    ASSERT_EQ (M.BootServices ()->AllocatePool (EfiBootServicesData, 8, &Block), EFI_SUCCESS);
  }

  EXPECT_EQ (EmuMachine::Current (), nullptr);
  EmuMachine Next;
  EXPECT_EQ (Next.HandleCount (), 1u);
  EXPECT_TRUE (Next.PortLog ().empty ());
  EXPECT_TRUE (Next.Calls ().empty ());
  EXPECT_TRUE (Next.Outstanding ().empty ());
  EXPECT_EQ (Next.SystemTable ()->NumberOfTableEntries, 0u);
}

// The debug sink is installed on its own new handle and found through LocateProtocol.
TEST (DebugSink, InstalledOnNewHandle)
{
  EmuMachine M;
  M.InstallDebugSink (0x80000042);
  std::vector<EFI_HANDLE> Handles = M.HandlesWith (DebugSinkGuid);
  ASSERT_EQ (Handles.size (), 1u);
  EXPECT_NE (Handles[0], M.ImageHandle ());
  EXPECT_EQ (M.HandleCount (), 2u);

  EFI_GUID Guid      = DebugSinkGuid;
  void    *Interface = nullptr;
  ASSERT_EQ (M.BootServices ()->LocateProtocol (&Guid, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ (Interface, M.InterfaceOn (Handles[0], DebugSinkGuid));
}

// The sink records writes, reports and mask queries; its unused members answer EFI_UNSUPPORTED.
TEST (DebugSink, RecordsCalls)
{
  EmuMachine M;
  M.InstallDebugSink (0x80000042);
  auto *Sink = static_cast<DebugSinkInterface *> (M.InterfaceOn (M.HandlesWith (DebugSinkGuid).at (0), DebugSinkGuid));
  ASSERT_NE (Sink, nullptr);

  Sink->Write ("hello world", 5);
  Sink->Write ("a\0b", 3);
  ASSERT_EQ (M.SinkWrites ().size (), 2u);
  EXPECT_EQ (M.SinkWrites ()[0].Text, "hello");
  EXPECT_EQ (M.SinkWrites ()[0].Length, 5u);
  EXPECT_EQ (M.SinkWrites ()[1].Text, std::string ("a\0b", 3));

  EXPECT_EQ (Sink->ReportCode (0x30001, 0xDEADBEEFCAFEULL), EFI_SUCCESS);
  ASSERT_EQ (M.SinkReports ().size (), 1u);
  EXPECT_EQ (M.SinkReports ()[0].Code, 0x30001u);
  EXPECT_EQ (M.SinkReports ()[0].Datum, 0xDEADBEEFCAFEULL);

  EXPECT_EQ (Sink->GetLevelMask (3), 0x80000042u);
  EXPECT_EQ (Sink->GetLevelMask (0), 0x80000042u);
  EXPECT_EQ (M.SinkMaskQueries (), (std::vector<uint64_t>{ 3, 0 }));

  EXPECT_EQ (Sink->Unused1 (), EFI_UNSUPPORTED);
  EXPECT_EQ (Sink->Unused2 (), EFI_UNSUPPORTED);
  EXPECT_EQ (Sink->Unused3 (), EFI_UNSUPPORTED);
}

// The sink's interface is a record of six pointer-sized members.
TEST (DebugSink, InterfaceLayout)
{
  static_assert (sizeof (DebugSinkInterface) == 6 * sizeof (void *));
  EXPECT_EQ (OFFSET_OF (DebugSinkInterface, Write), 0u);
  EXPECT_EQ (OFFSET_OF (DebugSinkInterface, ReportCode), 4 * sizeof (void *));
  EXPECT_EQ (OFFSET_OF (DebugSinkInterface, GetLevelMask), 5 * sizeof (void *));
}
