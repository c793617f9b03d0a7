/** @file
  The emulated machine's memory: pool and pages from the host with
  accounting of every block, the memory boot services, and fault injection
  (the N-th allocation, install, locate or free fails).

  Fresh memory is filled with a pattern, never zero, and page allocations
  honour AllocateMaxAddress, so code that relies on either shows it.
**/
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MachineState.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace Emu {

namespace {

// Larger requests answer EFI_OUT_OF_RESOURCES instead of exhausting the host.
constexpr size_t   kMaxPoolBytes = size_t (1) << 30;
constexpr uint64_t kMaxPages     = (uint64_t (1) << 30) / EFI_PAGE_SIZE;
// Fresh memory is not zero on real firmware; a pattern catches reliance on it.
constexpr uint8_t  kFreshMemoryFill = 0xAF;
constexpr uint64_t kUserSpaceTop    = 0x00007FFFFFFFF000ULL;
constexpr uint64_t kLowestMapping   = 0x10000;

bool
ValidMemoryType (EFI_MEMORY_TYPE Type)
{
  if (Type >= 0x70000000U) {
    return true;  // OEM and OS ranges
  }

  return Type < EfiMaxMemoryType && Type != EfiConventionalMemory && Type != EfiPersistentMemory;
}

void
Track (State &S, void *Address, size_t Size, EFI_MEMORY_TYPE Type, bool IsPages)
{
  S.Memory[reinterpret_cast<uintptr_t> (Address)] = { { Address, Size, Type, IsPages }, S.NextMemorySeq++ };
}


}  // namespace

/// A pool block; callers have already consulted the allocation countdown.
EFI_STATUS
PoolAllocate (State &S, EFI_MEMORY_TYPE Type, size_t Size, void **Buffer)
{
  if (Size > kMaxPoolBytes) {
    return EFI_OUT_OF_RESOURCES;
  }

  // Size 0 still gets a unique, non-null block.
  void *Block = std::malloc (Size == 0 ? 1 : Size);
  if (Block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }

  std::memset (Block, kFreshMemoryFill, Size);
  Track (S, Block, Size, Type, false);
  *Buffer = Block;
  return EFI_SUCCESS;
}

namespace {

void *
TryMap (void *Hint, size_t Size, int ExtraFlags)
{
  void *Address = mmap (Hint, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | ExtraFlags, -1, 0);
  return Address == MAP_FAILED ? nullptr : Address;
}

/// Maps Size bytes lying entirely at or below Limit (inclusive).
void *
MapAtOrBelow (size_t Size, uint64_t Limit)
{
  if (Limit >= kUserSpaceTop) {
    return TryMap (nullptr, Size, 0);
  }

  if (Size - 1 > Limit) {
    return nullptr;
  }

  auto Fits = [&] (void *Address) { return reinterpret_cast<uint64_t> (Address) + Size - 1 <= Limit; };

  void *Address = TryMap (nullptr, Size, MAP_32BIT);
  if (Address != nullptr) {
    if (Fits (Address)) {
      return Address;
    }

    munmap (Address, Size);
  }

  // Walk hints downward from the highest start that fits.
  const uint64_t Top = (Limit - (Size - 1)) & ~static_cast<uint64_t> (EFI_PAGE_SIZE - 1);
  if (Top < kLowestMapping) {
    return nullptr;
  }

  const uint64_t MinStep    = (Size + 0xFFFF) & ~0xFFFFULL;
  const uint64_t SpreadStep = (((Top - kLowestMapping) / 4096) + EFI_PAGE_SIZE - 1) & ~static_cast<uint64_t> (EFI_PAGE_SIZE - 1);
  const uint64_t Step       = std::max (MinStep, SpreadStep);
  for (uint64_t Hint = Top;; Hint -= Step) {
    Address = TryMap (reinterpret_cast<void *> (Hint), Size, MAP_FIXED_NOREPLACE);
    if (Address != nullptr) {
      if (reinterpret_cast<uint64_t> (Address) == Hint) {
        return Address;
      }

      munmap (Address, Size);  // a kernel that took the flag as a mere hint
    }

    if (Hint < kLowestMapping + Step) {
      return nullptr;
    }
  }
}

void
ReleaseBlock (const Allocation &Block)
{
  if (Block.IsPages) {
    munmap (Block.Address, Block.Size);
  } else {
    std::free (Block.Address);
  }
}

EFI_STATUS EFIAPI
BsAllocatePages (EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages, EFI_PHYSICAL_ADDRESS *Memory)
{
  const char *Name = "AllocatePages";
  State      &S    = Live (Name);
  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  if (Memory == nullptr || Type >= MaxAllocateType || !ValidMemoryType (MemoryType) || Pages == 0) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  if (Type == AllocateAddress) {
    return Log (S, Name, EFI_UNSUPPORTED);
  }

  if (Pages > kMaxPages) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  const size_t Size    = static_cast<size_t> (EFI_PAGES_TO_SIZE (Pages));
  void        *Address = MapAtOrBelow (Size, Type == AllocateMaxAddress ? *Memory : MAX_UINT64);
  if (Address == nullptr) {
    return Log (S, Name, Type == AllocateMaxAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES);
  }

  std::memset (Address, kFreshMemoryFill, Size);
  Track (S, Address, Size, MemoryType, true);
  *Memory = reinterpret_cast<EFI_PHYSICAL_ADDRESS> (Address);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsFreePages (EFI_PHYSICAL_ADDRESS Memory, UINTN Pages)
{
  const char *Name = "FreePages";
  State      &S    = Live (Name);
  if (S.FailFree.Hit ()) {
    return Log (S, Name, S.FailFree.Status);
  }

  auto It = S.Memory.find (static_cast<uintptr_t> (Memory));
  if (It == S.Memory.end () || !It->second.Info.IsPages) {
    return Log (S, Name, EFI_NOT_FOUND);
  }

  if (It->second.Info.Size != EFI_PAGES_TO_SIZE (Pages)) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ReleaseBlock (It->second.Info);
  S.Memory.erase (It);
  return Log (S, Name, EFI_SUCCESS);
}

EFI_STATUS EFIAPI
BsAllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer)
{
  const char *Name = "AllocatePool";
  State      &S    = Live (Name);
  if (S.FailAllocation.Hit ()) {
    return Log (S, Name, EFI_OUT_OF_RESOURCES);
  }

  if (Buffer == nullptr || !ValidMemoryType (PoolType)) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  return Log (S, Name, PoolAllocate (S, PoolType, Size, Buffer));
}

EFI_STATUS EFIAPI
BsFreePool (VOID *Buffer)
{
  const char *Name = "FreePool";
  State      &S    = Live (Name);
  if (S.FailFree.Hit ()) {
    return Log (S, Name, S.FailFree.Status);
  }

  auto It = S.Memory.find (reinterpret_cast<uintptr_t> (Buffer));
  if (Buffer == nullptr || It == S.Memory.end () || It->second.Info.IsPages) {
    return Log (S, Name, EFI_INVALID_PARAMETER);
  }

  ReleaseBlock (It->second.Info);
  S.Memory.erase (It);
  return Log (S, Name, EFI_SUCCESS);
}

// Plain memory operations: every firmware performs them, so they are modelled.
VOID EFIAPI
BsCopyMem (VOID *Destination, VOID *Source, UINTN Length)
{
  State &S = Live ("CopyMem");
  if (Length != 0) {
    std::memmove (Destination, Source, Length);
  }

  Log (S, "CopyMem", EFI_SUCCESS);
}

VOID EFIAPI
BsSetMem (VOID *Buffer, UINTN Size, UINT8 Value)
{
  State &S = Live ("SetMem");
  if (Size != 0) {
    std::memset (Buffer, Value, Size);
  }

  Log (S, "SetMem", EFI_SUCCESS);
}

}  // namespace

void
InstallMemoryServices (EFI_BOOT_SERVICES &Bs)
{
  Bs.AllocatePages = BsAllocatePages;
  Bs.FreePages     = BsFreePages;
  Bs.AllocatePool  = BsAllocatePool;
  Bs.FreePool      = BsFreePool;
  Bs.CopyMem       = BsCopyMem;
  Bs.SetMem        = BsSetMem;
}

void
ReleaseAllMemory (State &S)
{
  for (auto &Entry : S.Memory) {
    ReleaseBlock (Entry.second.Info);
  }

  S.Memory.clear ();
}

//
// Accounting and fault injection.
//
std::vector<Allocation>
EmuMachine::Outstanding () const
{
  std::vector<const MemoryBlock *> Blocks;
  for (const auto &Entry : S_->Memory) {
    Blocks.push_back (&Entry.second);
  }

  std::sort (Blocks.begin (), Blocks.end (), [] (const MemoryBlock *A, const MemoryBlock *B) { return A->Seq < B->Seq; });
  std::vector<Allocation> Out;
  for (const MemoryBlock *Block : Blocks) {
    Out.push_back (Block->Info);
  }

  return Out;
}

void
EmuMachine::FailAllocation (unsigned N)
{
  S_->FailAllocation.Arm (N, EFI_OUT_OF_RESOURCES);
}

void
EmuMachine::FailInstall (unsigned N, EFI_STATUS Status)
{
  S_->FailInstall.Arm (N, Status);
}

void
EmuMachine::FailLocate (unsigned N, EFI_STATUS Status)
{
  S_->FailLocate.Arm (N, Status);
}

void
EmuMachine::FailFree (unsigned N, EFI_STATUS Status)
{
  S_->FailFree.Arm (N, Status);
}

}  // namespace Emu
