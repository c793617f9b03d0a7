/** @file
  Fuzz target FuzzAcpiTables: the QEMU platform's performance tables and
  its QTG SSDT built from outside bytes. The input is
    [2-byte LE n][n bytes: fw_cfg opt/cxl/generic-ports]
    [2-byte LE m][m bytes: QEMU's SRAT][the rest: QTG bandwidths, 4 bytes each]
  (a length past the input's end takes what is left). Every output goes into
  a heap block of exactly the size asked for, or one byte less, so the
  address sanitizer reports any write past it; a refusal must leave the
  block as it was. What is checked is read back from the bytes made: the
  header's Length and checksum, the SRAT's own structures kept byte for byte,
  one generic port a record, and HMAT entries that give each record's figure
  exactly.
**/
#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "PerformanceTables.h"
#include "QtgSsdt.h"

namespace CxlFuzz {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUnwritten = 0xCC;
// Room a refused merge is offered: more than any merge of the input needs.
constexpr size_t kRefusedRoom = 16 * SRAT_GENERIC_PORT_SIZE;

uint8_t
Sum (const uint8_t *B, size_t Size)
{
  uint8_t S = 0;
  for (size_t Index = 0; Index < Size; Index++) {
    S = (uint8_t)(S + B[Index]);
  }
  return S;
}

bool
Untouched (const uint8_t *B, size_t Size)
{
  return std::all_of (B, B + Size, [] (uint8_t Byte) { return Byte == kUnwritten; });
}

// The next length-framed part of the input.
Bytes
TakePart (const uint8_t *&Data, size_t &Size)
{
  if (Size < 2) {
    Data += Size;
    Size = 0;
    return {};
  }
  size_t Length = std::min ((size_t)Le (Data, 2), Size - 2);
  Bytes  Part (Data + 2, Data + 2 + Length);
  Data += 2 + Length;
  Size -= 2 + Length;
  return Part;
}

// A heap block of exactly Size bytes (never 0: new[] of 0 still is a block
// the sanitizer bounds), filled with kUnwritten.
struct Block {
  explicit Block (size_t Size)
      : Bytes (new uint8_t[Size == 0 ? 1 : Size]), Size (Size)
  {
    std::memset (Bytes, kUnwritten, Size);
  }

  // A block holding exactly Part's bytes.
  explicit Block (const std::vector<uint8_t> &Part)
      : Block (Part.size ())
  {
    if (!Part.empty ()) {
      std::memcpy (Bytes, Part.data (), Part.size ());
    }
  }

  ~Block () { delete[] Bytes; }
  Block (const Block &)            = delete;
  Block &operator= (const Block &) = delete;

  bool Holds (const std::vector<uint8_t> &Part) const
  {
    return Part.empty () || (std::memcmp (Bytes, Part.data (), Part.size ()) == 0);
  }

  uint8_t *Bytes;
  size_t   Size;
};

// The record at Index of the file, as five UINT32 at fixed offsets.
GENERIC_PORT_RECORD
RawRecord (const Bytes &File, size_t Index)
{
  const uint8_t *R = File.data () + Index * GENERIC_PORT_RECORD_SIZE;
  return { (UINT32)Le (R, 4), (UINT32)Le (R + 4, 4), (UINT32)Le (R + 8, 4), (UINT32)Le (R + 12, 4), (UINT32)Le (R + 16, 4) };
}

void
CheckParse (const Bytes &File, const char *Why, const GENERIC_PORTS &Ports, const GENERIC_PORTS &Before)
{
  if (Why != nullptr) {
    FUZZ_CHECK (std::strlen (Why) > 0);
    // The records are left as they were.
    FUZZ_CHECK (std::memcmp (Ports.Port, Before.Port, sizeof (Ports.Port)) == 0);
    return;
  }

  FUZZ_CHECK (File.size () % GENERIC_PORT_RECORD_SIZE == 0);
  FUZZ_CHECK (Ports.Count >= 1 && Ports.Count <= GENERIC_PORT_MAX_COUNT);
  FUZZ_CHECK (Ports.Count == File.size () / GENERIC_PORT_RECORD_SIZE);
  for (UINT32 Index = 0; Index < Ports.Count; Index++) {
    const GENERIC_PORT_RECORD Raw = RawRecord (File, Index);
    FUZZ_CHECK (std::memcmp (&Raw, &Ports.Port[Index], sizeof (Raw)) == 0);
    FUZZ_CHECK (Raw.ReadLatencyPs != 0 && Raw.WriteLatencyPs != 0 && Raw.ReadBandwidthMBps != 0 && Raw.WriteBandwidthMBps != 0);
    for (UINT32 Other = 0; Other < Index; Other++) {
      FUZZ_CHECK (Ports.Port[Other].Uid != Raw.Uid);
    }
  }
}

// The HMAT's figure for one record: each locality structure's entries times
// its base unit, and the UIDs' domains in its target list.
void
CheckHmat (const uint8_t *Hmat, UINT32 Size, const GENERIC_PORTS &Ports, UINT32 FirstDomain)
{
  const UINT32 Count = Ports.Count;
  FUZZ_CHECK (Size == HMAT_SIZE (Count));
  FUZZ_CHECK (std::memcmp (Hmat, "HMAT", 4) == 0);
  FUZZ_CHECK (Le (Hmat + 4, 4) == Size);
  FUZZ_CHECK (Sum (Hmat, Size) == 0);

  size_t At = HMAT_HEADER_SIZE;
  for (UINT32 Index = 0; Index < Count; Index++) {
    FUZZ_CHECK (Le (Hmat + At, 2) == 0 && Le (Hmat + At + 4, 4) == HMAT_DOMAIN_SIZE);
    FUZZ_CHECK (Le (Hmat + At + 16, 4) == FirstDomain + Index);
    At += HMAT_DOMAIN_SIZE;
  }

  const uint8_t Types[4] = { 1, 2, 4, 5 };
  for (size_t Figure = 0; Figure < 4; Figure++) {
    const uint8_t *L = Hmat + At;
    FUZZ_CHECK (Le (L, 2) == 1 && Le (L + 4, 4) == HMAT_LOCALITY_SIZE (Count));
    FUZZ_CHECK (L[9] == Types[Figure]);
    FUZZ_CHECK (Le (L + 12, 4) == 1 && Le (L + 16, 4) == Count);
    const uint64_t Unit = Le (L + 24, 8);
    FUZZ_CHECK (Unit != 0);
    FUZZ_CHECK (Le (L + 32, 4) == PERFORMANCE_INITIATOR_DOMAIN);
    for (UINT32 Index = 0; Index < Count; Index++) {
      FUZZ_CHECK (Le (L + 36 + 4 * Index, 4) == FirstDomain + Index);
      const GENERIC_PORT_RECORD &Port  = Ports.Port[Index];
      const UINT32               Value = Figure == 0 ? Port.ReadLatencyPs : Figure == 1 ? Port.WriteLatencyPs
                                                                          : Figure == 2 ? Port.ReadBandwidthMBps
                                                                                        : Port.WriteBandwidthMBps;
      const uint64_t             Entry = Le (L + 36 + 4 * Count + 2 * Index, 2);
      // 0 is "no figure", 0xFFFF "unreachable": neither is a figure.
      FUZZ_CHECK (Entry != 0 && Entry != 0xFFFF);
      FUZZ_CHECK (Entry * Unit == Value);
    }
    At += HMAT_LOCALITY_SIZE (Count);
  }
  FUZZ_CHECK (At == Size);
}

// HmatBuild into exactly its size and one byte less.
void
RunHmat (const GENERIC_PORTS &Ports, UINT32 FirstDomain, bool MustBuild)
{
  const size_t Wanted = HMAT_SIZE (std::max<UINT32> (Ports.Count, 1));
  Block        Exact (Wanted);
  const UINT32 Size = HmatBuild (&Ports, PERFORMANCE_INITIATOR_DOMAIN, FirstDomain, Exact.Bytes, (UINT32)Wanted);
  if (MustBuild) {
    FUZZ_CHECK (Size != 0);
  }
  if (Size == 0) {
    FUZZ_CHECK (Untouched (Exact.Bytes, Wanted));
    return;
  }
  CheckHmat (Exact.Bytes, Size, Ports, FirstDomain);

  Block Short (Wanted - 1);
  FUZZ_CHECK (HmatBuild (&Ports, PERFORMANCE_INITIATOR_DOMAIN, FirstDomain, Short.Bytes, (UINT32)Short.Size) == 0);
  FUZZ_CHECK (Untouched (Short.Bytes, Short.Size));
  FUZZ_CHECK (HmatBuild (&Ports, PERFORMANCE_INITIATOR_DOMAIN, FirstDomain, nullptr, (UINT32)Wanted) == 0);
}

void
CheckMerged (const Bytes &Srat, const uint8_t *Merged, const SRAT_MERGE &Merge, const GENERIC_PORTS &Ports)
{
  const size_t Length = (size_t)Le (Srat.data () + 4, 4);
  FUZZ_CHECK (Length >= 48 && Length <= Srat.size ());
  FUZZ_CHECK (Merge.Size == Length + (size_t)Ports.Count * SRAT_GENERIC_PORT_SIZE);
  FUZZ_CHECK (Le (Merged + 4, 4) == Merge.Size);
  FUZZ_CHECK (Sum (Merged, Merge.Size) == 0);
  // The input's header (but its Length and checksum) and structures.
  FUZZ_CHECK (std::memcmp (Merged, Srat.data (), 4) == 0);
  FUZZ_CHECK (Merged[8] == Srat[8]);
  FUZZ_CHECK (std::memcmp (Merged + 10, Srat.data () + 10, Length - 10) == 0);
  FUZZ_CHECK ((uint64_t)Merge.FirstPortDomain + Ports.Count - 1 <= 0xFFFFFFFFull);
  for (UINT32 Index = 0; Index < Ports.Count; Index++) {
    const uint8_t *Port = Merged + Length + Index * SRAT_GENERIC_PORT_SIZE;
    FUZZ_CHECK (Port[0] == 6 && Port[1] == SRAT_GENERIC_PORT_SIZE && Port[2] == 0);
    FUZZ_CHECK (Port[3] == 0);  // an ACPI device handle
    FUZZ_CHECK (Le (Port + 4, 4) == Merge.FirstPortDomain + Index);
    FUZZ_CHECK (std::memcmp (Port + 8, "ACPI0016", 8) == 0);
    FUZZ_CHECK (Le (Port + 16, 4) == Ports.Port[Index].Uid);
    FUZZ_CHECK (Le (Port + 20, 4) == 0);
    FUZZ_CHECK ((Le (Port + 24, 4) & 1) == 1);
    FUZZ_CHECK (Le (Port + 28, 4) == 0);
  }
}

// SratMerge asked for its size, then into exactly that size and one less.
void
RunMerge (const Bytes &Srat, const GENERIC_PORTS &Ports, bool PortsTaken)
{
  // A copy of exactly the input's bytes: any read past them is reported.
  Block          Input (Srat);
  const uint8_t *In = Srat.empty () ? nullptr : Input.Bytes;

  SRAT_MERGE  Asked = { 0xFFFFFFFF, 0xFFFFFFFF };
  const char *Why   = SratMerge (In, Srat.size (), &Ports, nullptr, 0, &Asked);
  FUZZ_CHECK (Why != nullptr);

  if (Asked.Size == 0) {
    // Refused for the table itself: no room makes it a table.
    Block       Room (Srat.size () + kRefusedRoom);
    SRAT_MERGE  Merge;
    const char *Again = SratMerge (In, Srat.size (), &Ports, Room.Bytes, Room.Size, &Merge);
    FUZZ_CHECK (Again != nullptr);
    FUZZ_CHECK (Merge.Size == 0);
    FUZZ_CHECK (Untouched (Room.Bytes, Room.Size));
    FUZZ_CHECK (Input.Holds (Srat));
    return;
  }

  Block      Exact (Asked.Size);
  SRAT_MERGE Merge;
  FUZZ_CHECK (SratMerge (In, Srat.size (), &Ports, Exact.Bytes, Exact.Size, &Merge) == nullptr);
  FUZZ_CHECK (Merge.Size == Asked.Size && Merge.FirstPortDomain == Asked.FirstPortDomain);
  CheckMerged (Srat, Exact.Bytes, Merge, Ports);
  FUZZ_CHECK (Input.Holds (Srat));

  Block      Short (Asked.Size - 1);
  SRAT_MERGE Cut;
  FUZZ_CHECK (SratMerge (In, Srat.size (), &Ports, Short.Bytes, Short.Size, &Cut) != nullptr);
  FUZZ_CHECK (Cut.Size == Asked.Size);
  FUZZ_CHECK (Untouched (Short.Bytes, Short.Size));

  // The table without its last byte is no table.
  const size_t Length = (size_t)Le (Srat.data () + 4, 4);
  SRAT_MERGE   Less;
  FUZZ_CHECK (SratMerge (In, Length - 1, &Ports, nullptr, 0, &Less) != nullptr);
  FUZZ_CHECK (Less.Size == 0);

  // The driver's HMAT over the merged domains: any taken record list builds.
  RunHmat (Ports, Merge.FirstPortDomain, PortsTaken);
}

// QtgSsdtBuild over every prefix of the table: exactly sized, one short.
void
RunQtgSsdt (const std::vector<UINT32> &Bandwidths)
{
  std::vector<uint8_t> Large (QTG_SSDT_MAX_SIZE + 64, kUnwritten);
  for (size_t Count = 0; Count <= Bandwidths.size (); Count++) {
    const UINT32 *Table = Count == 0 ? nullptr : Bandwidths.data ();
    const UINT32  Size  = QtgSsdtBuild (Table, (UINT8)Count, Large.data (), (UINT32)Large.size ());
    FUZZ_CHECK (Size >= 36 && Size <= QTG_SSDT_MAX_SIZE);
    FUZZ_CHECK (std::memcmp (Large.data (), "SSDT", 4) == 0);
    FUZZ_CHECK (Le (Large.data () + 4, 4) == Size);
    FUZZ_CHECK (Sum (Large.data (), Size) == 0);
    FUZZ_CHECK (std::memcmp (Large.data () + 16, QTG_SSDT_OEM_TABLE_ID, 8) == 0);
    FUZZ_CHECK (Untouched (Large.data () + Size, Large.size () - Size));

    Block Exact (Size);
    FUZZ_CHECK (QtgSsdtBuild (Table, (UINT8)Count, Exact.Bytes, Size) == Size);
    FUZZ_CHECK (std::memcmp (Exact.Bytes, Large.data (), Size) == 0);

    Block Short (Size - 1);
    FUZZ_CHECK (QtgSsdtBuild (Table, (UINT8)Count, Short.Bytes, Size - 1) == 0);
    FUZZ_CHECK (Untouched (Short.Bytes, Short.Size));
    std::memset (Large.data (), kUnwritten, Large.size ());
  }
  FUZZ_CHECK (QtgSsdtBuild (Bandwidths.data (), (UINT8)Bandwidths.size (), nullptr, QTG_SSDT_MAX_SIZE) == 0);
}

}  // namespace

int
FuzzAcpiTables (const uint8_t *Data, size_t Size)
{
  const Bytes File = TakePart (Data, Size);
  const Bytes Srat = TakePart (Data, Size);
  // At most the 255 entries a QTG table holds.
  std::vector<UINT32> Bandwidths;
  for (size_t At = 0; At + 4 <= Size && Bandwidths.size () < 255; At += 4) {
    Bandwidths.push_back ((UINT32)Le (Data + At, 4));
  }

  // The file in a block of exactly its size.
  Block         Input (File);
  GENERIC_PORTS Ports;
  std::memset (&Ports, kUnwritten, sizeof (Ports));
  GENERIC_PORTS Before = Ports;
  const char   *Why    = GenericPortsParse (File.empty () ? nullptr : Input.Bytes, File.size (), &Ports);
  CheckParse (File, Why, Ports, Before);

  // A refused file's whole records (or one made-up record) still reach the
  // merge, which reads only their UIDs, and the HMAT builder, whose own
  // refusals then count.
  GENERIC_PORTS Records;
  std::memset (&Records, 0, sizeof (Records));
  if (Why == nullptr) {
    Records = Ports;
  } else {
    Records.Count = (UINT32)std::min<size_t> (File.size () / GENERIC_PORT_RECORD_SIZE, GENERIC_PORT_MAX_COUNT);
    for (UINT32 Index = 0; Index < Records.Count; Index++) {
      Records.Port[Index] = RawRecord (File, Index);
    }
    if (Records.Count == 0) {
      Records.Count   = 1;
      Records.Port[0] = { 12, 10000, 20000, 20000, 20000 };
    }
    RunHmat (Records, 1, false);
  }

  RunMerge (Srat, Records, Why == nullptr);
  RunQtgSsdt (Bandwidths);
  return 0;
}

}  // namespace CxlFuzz
