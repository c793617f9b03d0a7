/** @file
  Fuzz target FuzzFirmwareCedt: the input is the firmware's memory as the
  consumer application reads its CEDT from it. Its first byte is at address
  kFirst, where the root pointer is; every address in it (the XSDT's, the
  tables') is an address in that memory. The walk RSDP -> XSDT -> CEDT
  reads only the input (a heap block of exactly its size, so the address
  sanitizer reports any byte outside it): a table it finds lies wholly in
  the input, has the signature, a Length of at least its header and a zero
  checksum; memory one byte shorter gives the same table or a refusal.
  Then the CEDT reader runs over the table found and over the raw input:
  what CedtCheck accepts, the subtable walk, the lookups and CedtReadCfmws
  must agree with one another and stay inside the table.
**/
#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <Library/CedtBuilderLib.h>
#include "ConsumerAcpi.h"
#include "ConsumerApp.h"

namespace CxlFuzz {

namespace {

// Subtables looked up by index per type: enough to reach past a few windows
// without making each execution quadratic in the table's length.
constexpr size_t  kMaxIndex  = 64;
constexpr uint8_t kUnwritten = 0xCC;
// Where the input's first byte is in the firmware's memory (as a real
// firmware's tables lie).
constexpr UINT64 kFirstAddress = 0x7FB70000;

// What the walk answered.
struct Walk {
  const char    *Why    = nullptr;
  const uint8_t *Table  = nullptr;
  UINT32         Length = 0;
};

// The walk over Size bytes at Bytes, the first at address kFirstAddress.
Walk
RunWalk (const uint8_t *Bytes, size_t Size)
{
  const CONSUMER_ACPI_MEMORY Memory = { kFirstAddress, kFirstAddress + Size - 1, (UINTN)Bytes };
  Walk                       Out;
  Out.Length = 0xEEEEEEEE;
  Out.Why    = FindAcpiTableIn (Memory, kFirstAddress, CEDT_SIGNATURE, &Out.Table, &Out.Length);
  return Out;
}

void
CheckCfmws (const CEDT_SUBTABLE &Subtable, GuardedRegion &Records)
{
  const size_t Targets  = (Subtable.Length - CEDT_CFMWS_FIXED_SIZE) / 4;
  const UINT16 Required = (UINT16)(32 + 4 * Targets);
  UINT16       Size     = 0;

  FUZZ_CHECK (CedtReadCfmws (&Subtable, &Size, nullptr) == EFI_BUFFER_TOO_SMALL);
  FUZZ_CHECK (Size == Required);
  Size = (UINT16)(Required - 1);
  FUZZ_CHECK (CedtReadCfmws (&Subtable, &Size, nullptr) == EFI_BUFFER_TOO_SMALL);
  FUZZ_CHECK (Size == Required);
  FUZZ_CHECK (CedtReadCfmws (&Subtable, &Size, nullptr) == EFI_INVALID_PARAMETER);

  // Exactly the record's bytes before a guard page: the copied fields are
  // the subtable's from byte 8 on, bytes 18-19 and the tail stay as they were.
  uint8_t *Record = Records.Guard () - Required;
  std::memset (Record, kUnwritten, Required);
  FUZZ_CHECK (CedtReadCfmws (&Subtable, &Size, (CXL_CFMWS_DATA *)Record) == EFI_SUCCESS);
  FUZZ_CHECK (Size == Required);
  const uint8_t *From = Subtable.Bytes + 8;
  FUZZ_CHECK (std::memcmp (Record, From, 18) == 0);
  FUZZ_CHECK ((Record[18] == kUnwritten) && (Record[19] == kUnwritten));
  FUZZ_CHECK (std::memcmp (Record + 20, From + 20, 8 + 4 * Targets) == 0);
  for (size_t At = 28 + 4 * Targets; At < Required; At++) {
    FUZZ_CHECK (Record[At] == kUnwritten);
  }

  // A subtable whose Length differs from its own length field is refused.
  CEDT_SUBTABLE Forged = Subtable;
  Forged.Length        = (UINT16)(Subtable.Length + 4);
  Size                 = 0xFFFF;
  FUZZ_CHECK (CedtReadCfmws (&Forged, &Size, (CXL_CFMWS_DATA *)Record) == EFI_INVALID_PARAMETER);
  FUZZ_CHECK (Size == 0xFFFF);
}

// The walk over Size bytes at Table, as a caller that knows the table's
// length by other means walks it: each subtable starts where the one before
// ended, lies inside the bytes and carries its own length; the walk ends
// at the last byte or at a subtable it never steps past. Appends what it
// handed out to Steps.
EFI_STATUS
CheckWalk (const uint8_t *Table, size_t Size, std::vector<CEDT_SUBTABLE> &Steps)
{
  CEDT_WALK  Walk;
  EFI_STATUS Status = CedtWalkStart (Table, Size, &Walk);
  if (Size < CEDT_HEADER_SIZE) {
    FUZZ_CHECK (Status == EFI_VOLUME_CORRUPTED);
    return Status;
  }
  FUZZ_CHECK (Status == EFI_SUCCESS);

  CEDT_SUBTABLE Subtable;
  size_t        Next = CEDT_HEADER_SIZE;
  while ((Status = CedtWalkNext (&Walk, &Subtable)) == EFI_SUCCESS) {
    FUZZ_CHECK (Subtable.Bytes == Table + Next);
    FUZZ_CHECK ((Subtable.Length >= CEDT_SUBTABLE_HEADER_SIZE) && (Subtable.Length <= Size - Next));
    FUZZ_CHECK (Le (Subtable.Bytes + 2, 2) == Subtable.Length);
    Next += Subtable.Length;
    FUZZ_CHECK (Walk.Offset == Next);
    Steps.push_back (Subtable);
  }
  FUZZ_CHECK ((Status == EFI_NOT_FOUND) || (Status == EFI_VOLUME_CORRUPTED));
  FUZZ_CHECK ((Status == EFI_NOT_FOUND) == (Next == Size));
  FUZZ_CHECK (CedtWalkNext (&Walk, &Subtable) == Status);
  FUZZ_CHECK (Walk.Offset == Next);
  return Status;
}

// The CEDT reader over Size bytes at Table.
void
CheckCedt (const uint8_t *Table, size_t Size, GuardedRegion &Records)
{
  UINT32           Length = 0xEEEEEEEE;
  const EFI_STATUS Status = CedtCheck (Table, Size, &Length);
  FUZZ_CHECK ((Status == EFI_SUCCESS) || (Status == EFI_VOLUME_CORRUPTED));
  FUZZ_CHECK (CedtCheck (Table, Size, nullptr) == Status);
  if ((Size < CEDT_HEADER_SIZE) || (std::memcmp (Table, "CEDT", 4) != 0)) {
    FUZZ_CHECK (Status == EFI_VOLUME_CORRUPTED);
  }

  std::vector<CEDT_SUBTABLE> Raw;
  CheckWalk (Table, Size, Raw);

  const uint8_t Types[3] = { CEDT_TYPE_CHBS, CEDT_TYPE_CFMWS, (uint8_t)(Size > CEDT_HEADER_SIZE ? Table[CEDT_HEADER_SIZE] : 0xFF) };
  if (Status != EFI_SUCCESS) {
    FUZZ_CHECK (Length == 0xEEEEEEEE);
    // A header CedtCheck would take, over subtables it does not: the walk
    // over the table's own Length stops at one it will not step past.
    const uint32_t Own = Size >= CEDT_HEADER_SIZE ? (uint32_t)Le (Table + 4, 4) : 0;
    if ((Size >= CEDT_HEADER_SIZE) && (std::memcmp (Table, "CEDT", 4) == 0) && (Own >= CEDT_HEADER_SIZE) && (Own <= Size)) {
      std::vector<CEDT_SUBTABLE> Steps;
      FUZZ_CHECK (CheckWalk (Table, Own, Steps) == EFI_VOLUME_CORRUPTED);
    }
    CEDT_SUBTABLE Subtable = { nullptr, 0 };
    for (uint8_t Type : Types) {
      FUZZ_CHECK (CedtFindSubtable (Table, Size, Type, 0, &Subtable) == EFI_VOLUME_CORRUPTED);
    }
    FUZZ_CHECK (Subtable.Bytes == nullptr);
    return;
  }

  FUZZ_CHECK ((Length >= CEDT_HEADER_SIZE) && (Length <= Size));
  FUZZ_CHECK (Le (Table + 4, 4) == Length);
  // Only the table's own Length bytes count: no more, and no fewer.
  FUZZ_CHECK (CedtCheck (Table, Length, nullptr) == EFI_SUCCESS);
  FUZZ_CHECK (CedtCheck (Table, Length - 1, nullptr) == EFI_VOLUME_CORRUPTED);

  // The walk over the table's Length reaches its end, and the lookups below
  // find what it handed out, type by type, in its order.
  std::vector<CEDT_SUBTABLE> Walked;
  FUZZ_CHECK (CheckWalk (Table, Length, Walked) == EFI_NOT_FOUND);

  // Every subtable found lies inside the table, is of its type, and none
  // overlaps another; a CHBS and a CFMWS are of a length they can have.
  std::vector<std::pair<size_t, size_t>> Found;
  for (size_t Which = 0; Which < 3; Which++) {
    const uint8_t Type = Types[Which];
    if ((Which == 2) && ((Type == CEDT_TYPE_CHBS) || (Type == CEDT_TYPE_CFMWS))) {
      continue;
    }
    std::vector<CEDT_SUBTABLE> OfType;
    for (const CEDT_SUBTABLE &Step : Walked) {
      if (Step.Bytes[0] == Type) {
        OfType.push_back (Step);
      }
    }
    size_t Previous = 0;
    for (size_t Index = 0; Index < kMaxIndex; Index++) {
      CEDT_SUBTABLE    Subtable = { nullptr, 0 };
      const EFI_STATUS Lookup   = CedtFindSubtable (Table, Size, Type, Index, &Subtable);
      if (Lookup == EFI_NOT_FOUND) {
        FUZZ_CHECK (Subtable.Bytes == nullptr);
        FUZZ_CHECK (Index == OfType.size ());
        break;
      }
      FUZZ_CHECK (Lookup == EFI_SUCCESS);
      FUZZ_CHECK ((Index < OfType.size ()) && (OfType[Index].Bytes == Subtable.Bytes) && (OfType[Index].Length == Subtable.Length));
      FUZZ_CHECK ((Subtable.Bytes >= Table + CEDT_HEADER_SIZE) && (Subtable.Length >= CEDT_SUBTABLE_HEADER_SIZE));
      const size_t At = (size_t)(Subtable.Bytes - Table);
      FUZZ_CHECK (At + Subtable.Length <= Length);
      FUZZ_CHECK (Subtable.Bytes[0] == Type);
      FUZZ_CHECK (Le (Subtable.Bytes + 2, 2) == Subtable.Length);
      FUZZ_CHECK ((Index == 0) || (At > Previous));  // in the table's order
      Previous = At;
      Found.push_back ({ At, Subtable.Length });
      if (Type == CEDT_TYPE_CHBS) {
        FUZZ_CHECK (Subtable.Length >= CEDT_CHBS_SIZE);
      }
      if (Type == CEDT_TYPE_CFMWS) {
        FUZZ_CHECK ((Subtable.Length >= CEDT_CFMWS_FIXED_SIZE) && ((Subtable.Length - CEDT_CFMWS_FIXED_SIZE) % 4 == 0));
        FUZZ_CHECK ((Subtable.Length - CEDT_CFMWS_FIXED_SIZE) / 4 <= CEDT_CFMWS_MAX_TARGETS);
        CheckCfmws (Subtable, Records);
      }
    }
  }
  std::sort (Found.begin (), Found.end ());
  for (size_t Index = 1; Index < Found.size (); Index++) {
    FUZZ_CHECK (Found[Index - 1].first + Found[Index - 1].second <= Found[Index].first);
  }
  // A table without subtables past its header has none to find.
  if (Length == CEDT_HEADER_SIZE) {
    FUZZ_CHECK (Found.empty ());
  }
}

}  // namespace

int
FuzzFirmwareCedt (const uint8_t *Data, size_t Size)
{
  static GuardedRegion Records (4096);

  // Exactly the input's bytes on the heap: any read outside them is reported.
  std::vector<uint8_t> Memory (Data, Data + Size);
  const Walk           Full = RunWalk (Memory.data (), Size);
  if (Full.Why != nullptr) {
    FUZZ_CHECK (Full.Why[0] != '\0');
    FUZZ_CHECK ((Full.Table == nullptr) && (Full.Length == 0));
  } else {
    FUZZ_CHECK ((Full.Table >= Memory.data ()) && (Full.Length >= sizeof (CONSUMER_ACPI_HEADER)));
    const size_t At = (size_t)(Full.Table - Memory.data ());
    FUZZ_CHECK (At + Full.Length <= Size);
    FUZZ_CHECK (std::memcmp (Full.Table, "CEDT", 4) == 0);
    FUZZ_CHECK (Le (Full.Table + 4, 4) == Full.Length);
    uint8_t Sum = 0;
    for (size_t Index = 0; Index < Full.Length; Index++) {
      Sum = (uint8_t)(Sum + Full.Table[Index]);
    }
    FUZZ_CHECK (Sum == 0);
  }
  if ((Size < 20) || (std::memcmp (Data, "RSD PTR ", 8) != 0)) {
    FUZZ_CHECK (Full.Why != nullptr);
  }

  // One byte less memory: what the last byte held can no longer be read,
  // so the walk finds the same table or refuses.
  if (Size == 0) {
    return 0;
  }
  {
    std::vector<uint8_t> Shorter (Data, Data + Size - 1);
    const Walk           Cut = RunWalk (Shorter.data (), Size - 1);
    if (Cut.Why == nullptr) {
      FUZZ_CHECK (Full.Why == nullptr);
      FUZZ_CHECK (Cut.Table - Shorter.data () == Full.Table - Memory.data ());
      FUZZ_CHECK (Cut.Length == Full.Length);
    }
  }

  if (Full.Why == nullptr) {
    CheckCedt (Full.Table, Full.Length, Records);
  }
  CheckCedt (Memory.data (), Size, Records);
  return 0;
}

}  // namespace CxlFuzz
