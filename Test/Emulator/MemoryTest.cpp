/** @file
  Memory services of the emulated machine and fault injection.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include <EmuGuid.h>
#include <EmuMachine.h>

using namespace Emu;

namespace {

// Drives the memory services of an emulated firmware machine through its boot services table and
// compares the results with the machine's own list of outstanding allocations. The fixture gives a
// test its own machine, so neither blocks nor armed failures carry over to the next test. The
// later tests arm a failure first and then make service calls in a fixed order, because the armed
// number counts calls from that point on. The final test builds its machine itself and ends with
// memory still held, so that the destructor has something to release.
EFI_GUID GuidA = MakeGuid (0x44444444, 0x4444, 0x4444, { 4, 4, 4, 4, 4, 4, 4, 4 });
EFI_GUID GuidB = MakeGuid (0x55555555, 0x5555, 0x5555, { 5, 5, 5, 5, 5, 5, 5, 5 });

class Memory : public ::testing::Test {
 protected:
  // GoogleTest destroys one fixture object before it builds the next, which keeps to the rule that
  // a second machine must not be created while one is alive.
  EmuMachine         M;
  // Members are initialised in declaration order, so M has to stay above this line, whose
  // initialiser calls into it.
  EFI_BOOT_SERVICES *Bs = M.BootServices ();
};

}  // namespace

// Pool allocations are outstanding with their type and size until freed.
TEST_F (Memory, PoolIsAccounted)
{
  void *Data = nullptr;
  void *Code = nullptr;
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 24, &Data), EFI_SUCCESS);
  ASSERT_EQ (Bs->AllocatePool (EfiRuntimeServicesData, 100, &Code), EFI_SUCCESS);
  // Live is a copy taken before the frees. The indexed checks rely on the list being in allocation
  // order: Data at 0, Code at 1.
  std::vector<Allocation> Live = M.Outstanding ();
  ASSERT_EQ (Live.size (), 2u);
  EXPECT_EQ (Live[0].Address, Data);
  EXPECT_EQ (Live[0].Size, 24u);
  EXPECT_EQ (Live[0].Type, (EFI_MEMORY_TYPE)EfiBootServicesData);
  EXPECT_FALSE (Live[0].IsPages);
  EXPECT_EQ (Live[1].Type, (EFI_MEMORY_TYPE)EfiRuntimeServicesData);

  EXPECT_EQ (Bs->FreePool (Data), EFI_SUCCESS);
  ASSERT_EQ (M.Outstanding ().size (), 1u);
  // Freeing Data removed entry 0, so the block behind Code has moved down to index 0.
  EXPECT_EQ (M.Outstanding ()[0].Address, Code);
  EXPECT_EQ (Bs->FreePool (Code), EFI_SUCCESS);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// Zero-byte pool requests succeed with distinct non-null pointers.
TEST_F (Memory, ZeroSizePoolIsUniqueAndNonNull)
{
  void *First  = nullptr;
  void *Second = nullptr;
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 0, &First), EFI_SUCCESS);
  // The first block is still held here. Had it been freed already, the same address could rightly
  // come back and the comparison of the two pointers would prove nothing.
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 0, &Second), EFI_SUCCESS);
  EXPECT_NE (First, nullptr);
  EXPECT_NE (Second, nullptr);
  EXPECT_NE (First, Second);
  EXPECT_EQ (Bs->FreePool (First), EFI_SUCCESS);
  EXPECT_EQ (Bs->FreePool (Second), EFI_SUCCESS);
}

// FreePool refuses pointers it did not hand out, and leaves live blocks alone.
TEST_F (Memory, FreePoolRefusesUnknownPointers)
{
  void                *Block = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0;
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 16, &Block), EFI_SUCCESS);
  ASSERT_EQ (Bs->AllocatePages (AllocateAnyPages, EfiBootServicesData, 1, &Pages), EFI_SUCCESS);
  int   Stack   = 0;
  // Four near misses: null, memory the machine does not own, an address one byte into a live pool
  // block, and the start of a live page allocation. The last two show that only the exact start of
  // a pool block is accepted, and that pages cannot be released as pool.
  void *Cases[] = { nullptr, &Stack, static_cast<char *> (Block) + 1, reinterpret_cast<void *> (Pages) };
  for (void *Pointer : Cases) {
    EXPECT_EQ (Bs->FreePool (Pointer), EFI_INVALID_PARAMETER) << Pointer;
  }

  EXPECT_EQ (M.Outstanding ().size (), 2u);
  EXPECT_EQ (Bs->FreePool (Block), EFI_SUCCESS);
  // The first free took the block off the list, so the same pointer is now unknown. No allocation
  // may be put between the two frees, as it could receive this address and make the second free
  // valid.
  EXPECT_EQ (Bs->FreePool (Block), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Bs->FreePages (Pages, 1), EFI_SUCCESS);
}

// AllocatePool refuses a null buffer pointer and memory types that cannot be allocated.
TEST_F (Memory, AllocatePoolRefusesBadArguments)
{
  void *Block = nullptr;
  EXPECT_EQ (Bs->AllocatePool (EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  // The casts give the list elements one common type, without which a range-for over a braced list
  // does not compile.
  for (EFI_MEMORY_TYPE Type : { (EFI_MEMORY_TYPE)EfiConventionalMemory, (EFI_MEMORY_TYPE)EfiPersistentMemory, (EFI_MEMORY_TYPE)EfiMaxMemoryType, 0x6FFFFFFFU }) {
    EXPECT_EQ (Bs->AllocatePool (Type, 8, &Block), EFI_INVALID_PARAMETER) << Type;
  }

  EXPECT_TRUE (M.Outstanding ().empty ());
}

// Page allocations are outstanding as whole pages and are page aligned.
TEST_F (Memory, PagesAreAccounted)
{
  EFI_PHYSICAL_ADDRESS Address = 0;
  ASSERT_EQ (Bs->AllocatePages (AllocateAnyPages, EfiLoaderData, 3, &Address), EFI_SUCCESS);
  EXPECT_EQ (Address % EFI_PAGE_SIZE, 0u);
  ASSERT_EQ (M.Outstanding ().size (), 1u);
  const Allocation Block = M.Outstanding ()[0];
  EXPECT_EQ (reinterpret_cast<EFI_PHYSICAL_ADDRESS> (Block.Address), Address);
  // Size is kept in bytes, not pages: with 4096-byte pages, 3 pages give 12288.
  EXPECT_EQ (Block.Size, 3u * EFI_PAGE_SIZE);
  EXPECT_EQ (Block.Type, (EFI_MEMORY_TYPE)EfiLoaderData);
  EXPECT_TRUE (Block.IsPages);
  // Writes the last byte, offset 12287, to show that the full range is backed by real memory and
  // not just the first page.
  static_cast<uint8_t *> (Block.Address)[3 * EFI_PAGE_SIZE - 1] = 0x5A;
  EXPECT_EQ (Bs->FreePages (Address, 3), EFI_SUCCESS);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// AllocateMaxAddress returns a range that lies entirely at or below the limit.
TEST_F (Memory, MaxAddressIsHonouredBelow4GiB)
{
  struct Case {
    // The limit is inclusive: it is the highest address the last byte may have.
    EFI_PHYSICAL_ADDRESS Limit;
    UINTN                Pages;
  } Cases[] = {
    { 0xFFFFFFFF, 1 },
    { 0xFFFFFFFF, 16 },
    { 0x7FFFFFFF, 4 },
    { 0x00FFFFFF, 2 },
  };
  for (const Case &C : Cases) {
    // Address is both input and output. The limit goes in and the start of the block comes out, so
    // it has to be set again on every pass.
    EFI_PHYSICAL_ADDRESS Address = C.Limit;
    ASSERT_EQ (Bs->AllocatePages (AllocateMaxAddress, EfiBootServicesData, C.Pages, &Address), EFI_SUCCESS) << std::hex << C.Limit;
    // Checks the last byte, not the start. With limit 0x00FFFFFF and 2 pages the highest start
    // that fits is 0x00FFE000, since 0x00FFE000 + 0x2000 - 1 = 0x00FFFFFF.
    EXPECT_LE (Address + C.Pages * EFI_PAGE_SIZE - 1, C.Limit) << std::hex << C.Limit;
    EXPECT_EQ (Address % EFI_PAGE_SIZE, 0u);
    static_cast<uint8_t *> (reinterpret_cast<void *> (Address))[0] = 1;
    EXPECT_EQ (Bs->FreePages (Address, C.Pages), EFI_SUCCESS);
  }
}

// A limit too low for the request answers EFI_NOT_FOUND.
TEST_F (Memory, MaxAddressTooLowIsNotFound)
{
  // Bytes 0 to 0xFFF hold one page, while two pages would reach at least 0x1FFF, so no start
  // address can satisfy the request.
  EFI_PHYSICAL_ADDRESS Address = 0xFFF;
  EXPECT_EQ (Bs->AllocatePages (AllocateMaxAddress, EfiBootServicesData, 2, &Address), EFI_NOT_FOUND);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// FreePages must name an outstanding page allocation and its exact page count.
TEST_F (Memory, FreePagesMustMatchAllocation)
{
  EFI_PHYSICAL_ADDRESS Address = 0;
  void                *Pool    = nullptr;
  ASSERT_EQ (Bs->AllocatePages (AllocateAnyPages, EfiBootServicesData, 2, &Address), EFI_SUCCESS);
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 8, &Pool), EFI_SUCCESS);
  struct Case {
    const char          *What;
    EFI_PHYSICAL_ADDRESS Memory;
    UINTN                Pages;
    // The status tells two mistakes apart. A known start with the wrong page count is an invalid
    // parameter; an address where no page allocation starts is not found, even if it lies inside a
    // live one or starts a pool block.
    EFI_STATUS           Expected;
  } Cases[] = {
    { "fewer pages", Address, 1, EFI_INVALID_PARAMETER },
    { "more pages", Address, 3, EFI_INVALID_PARAMETER },
    { "inside the range", Address + EFI_PAGE_SIZE, 1, EFI_NOT_FOUND },
    { "a pool block", reinterpret_cast<EFI_PHYSICAL_ADDRESS> (Pool), 1, EFI_NOT_FOUND },
    { "never allocated", 0x1000, 1, EFI_NOT_FOUND },
  };
  for (const Case &C : Cases) {
    EXPECT_EQ (Bs->FreePages (C.Memory, C.Pages), C.Expected) << C.What;
  }

  // The five refusals must have released nothing, not even part of the range.
  EXPECT_EQ (M.Outstanding ().size (), 2u);
  EXPECT_EQ (Bs->FreePages (Address, 2), EFI_SUCCESS);
  EXPECT_EQ (Bs->FreePool (Pool), EFI_SUCCESS);
}

// AllocatePages refuses bad arguments and does not model AllocateAddress.
TEST_F (Memory, AllocatePagesArgumentErrors)
{
  // A page-aligned value, so the fixed address case is not refused for its alignment.
  EFI_PHYSICAL_ADDRESS Address = 0x100000;
  struct Case {
    const char           *What;
    EFI_ALLOCATE_TYPE     Type;
    EFI_MEMORY_TYPE       MemoryType;
    UINTN                 Pages;
    EFI_PHYSICAL_ADDRESS *Memory;
    EFI_STATUS            Expected;
  } Cases[] = {
    { "null address pointer", AllocateAnyPages, EfiBootServicesData, 1, nullptr, EFI_INVALID_PARAMETER },
    { "unknown allocate type", MaxAllocateType, EfiBootServicesData, 1, &Address, EFI_INVALID_PARAMETER },
    { "conventional memory", AllocateAnyPages, EfiConventionalMemory, 1, &Address, EFI_INVALID_PARAMETER },
    { "zero pages", AllocateAnyPages, EfiBootServicesData, 0, &Address, EFI_INVALID_PARAMETER },
    { "fixed address", AllocateAddress, EfiBootServicesData, 1, &Address, EFI_UNSUPPORTED },
  };
  for (const Case &C : Cases) {
    EXPECT_EQ (Bs->AllocatePages (C.Type, C.MemoryType, C.Pages, C.Memory), C.Expected) << C.What;
  }

  EXPECT_TRUE (M.Outstanding ().empty ());
}

// FailAllocation(N) fails only the N-th pool or page allocation from now.
TEST_F (Memory, FailAllocationHitsTheNthAllocation)
{
  // The count starts at 1 and is shared by pool and page requests: the pool call is number 1, the
  // page call is number 2 and fails, and the next pool call succeeds because the failure fires
  // once.
  M.FailAllocation (2);
  void                *First = nullptr;
  void                *Third = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0;
  EXPECT_EQ (Bs->AllocatePool (EfiBootServicesData, 8, &First), EFI_SUCCESS);
  EXPECT_EQ (Bs->AllocatePages (AllocateAnyPages, EfiBootServicesData, 1, &Pages), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Bs->AllocatePool (EfiBootServicesData, 8, &Third), EFI_SUCCESS);
  EXPECT_EQ (M.Outstanding ().size (), 2u);
  EXPECT_EQ (Bs->FreePool (First), EFI_SUCCESS);
  EXPECT_EQ (Bs->FreePool (Third), EFI_SUCCESS);
}

// LocateHandleBuffer's own buffer counts as a pool allocation for fault injection.
TEST_F (Memory, FailAllocationReachesLocateHandleBuffer)
{
  M.FailAllocation (1);
  // Both outputs start with non-null junk, so the checks below prove that a failed call clears
  // them. The address of Count is only a handy non-null value.
  UINTN       Count  = 5;
  EFI_HANDLE *Buffer = reinterpret_cast<EFI_HANDLE *> (&Count);
  // A new machine already has one handle, its image handle, so this search has a result and the
  // failure comes from allocating the buffer.
  EXPECT_EQ (Bs->LocateHandleBuffer (AllHandles, nullptr, nullptr, &Count, &Buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ (Count, 0u);
  EXPECT_EQ (Buffer, nullptr);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// FailInstall(N, Status) fails the N-th install call of either kind with Status, installing nothing.
TEST_F (Memory, FailInstallHitsTheNthInstallCall)
{
  int        Iface  = 0;
  EFI_HANDLE Handle = nullptr;
  M.FailInstall (2, EFI_DEVICE_ERROR);
  EXPECT_EQ (Bs->InstallProtocolInterface (&Handle, &GuidA, EFI_NATIVE_INTERFACE, &Iface), EFI_SUCCESS);
  EFI_HANDLE Other = nullptr;
  // Call number 2, made through the other install service, which shows that both share one
  // counter. The handle must stay null, as nothing was installed.
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Other, &GuidB, &Iface, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ (Other, nullptr);
  EXPECT_TRUE (M.HandlesWith (GuidB).empty ());
  // The identical call now succeeds, so the armed failure was used up.
  EXPECT_EQ (Bs->InstallMultipleProtocolInterfaces (&Other, &GuidB, &Iface, nullptr), EFI_SUCCESS);

  // Arming again starts a new count; without a status argument the failure is
  // EFI_OUT_OF_RESOURCES.
  M.FailInstall (1);
  EXPECT_EQ (Bs->InstallProtocolInterface (&Handle, &GuidB, EFI_NATIVE_INTERFACE, &Iface), EFI_OUT_OF_RESOURCES);
  // Handle still carries GuidA alone; the GuidB installed above went onto Other.
  EXPECT_EQ (M.ProtocolCount (Handle), 1u);
}

// FailLocate(N, Status) fails the N-th LocateProtocol with Status and a NULL interface.
TEST_F (Memory, FailLocateHitsTheNthLocate)
{
  int Iface = 0;
  M.InstallProtocol (nullptr, GuidA, &Iface);
  M.FailLocate (1, EFI_DEVICE_ERROR);
  // Starts at a real address so that the null check proves the failing call wrote to it.
  void *Interface = &Iface;
  EXPECT_EQ (Bs->LocateProtocol (&GuidA, nullptr, &Interface), EFI_DEVICE_ERROR);
  EXPECT_EQ (Interface, nullptr);
  EXPECT_EQ (Bs->LocateProtocol (&GuidA, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ (Interface, &Iface);
}

// FailFree(N, Status) fails the N-th free call and keeps the memory allocated.
TEST_F (Memory, FailFreeKeepsMemory)
{
  void                *Pool  = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0;
  ASSERT_EQ (Bs->AllocatePool (EfiBootServicesData, 8, &Pool), EFI_SUCCESS);
  ASSERT_EQ (Bs->AllocatePages (AllocateAnyPages, EfiBootServicesData, 1, &Pages), EFI_SUCCESS);

  M.FailFree (1, EFI_DEVICE_ERROR);
  EXPECT_EQ (Bs->FreePool (Pool), EFI_DEVICE_ERROR);
  M.FailFree (1);
  // The arguments are valid, so this status can only come from the injected failure, whose default
  // it is. Pool and page frees both answer to FailFree.
  EXPECT_EQ (Bs->FreePages (Pages, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ (M.Outstanding ().size (), 2u);

  // The real frees succeed only because the failed ones left both blocks on the list.
  EXPECT_EQ (Bs->FreePool (Pool), EFI_SUCCESS);
  EXPECT_EQ (Bs->FreePages (Pages, 1), EFI_SUCCESS);
  EXPECT_TRUE (M.Outstanding ().empty ());
}

// Memory left outstanding is released with the machine (LeakSanitizer would report it otherwise).
TEST (MemoryLifetime, MachineReleasesOutstandingMemory)
{
  EmuMachine           M;
  void                *Pool  = nullptr;
  EFI_PHYSICAL_ADDRESS Pages = 0xFFFFFFFF;
  ASSERT_EQ (M.BootServices ()->AllocatePool (EfiBootServicesData, 64, &Pool), EFI_SUCCESS);
  ASSERT_EQ (M.BootServices ()->AllocatePages (AllocateMaxAddress, EfiBootServicesData, 2, &Pages), EFI_SUCCESS);
  // The test must end with both blocks held. Freeing them here would leave the destructor nothing
  // to release and the test nothing to show.
  EXPECT_EQ (M.Outstanding ().size (), 2u);
}
