/** @file
  The QEMU platform's performance tables as bytes: the generic-port records
  it takes and refuses, QEMU's SRAT with the generic ports after its highest
  proximity domain, the SRATs it refuses (a huge one among them), and the
  HMAT for those ports, each field at its ACPI 6.5 offset.
**/
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PerformanceTables.h"
#include "SratBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

void
Put (Bytes &B, std::size_t Offset, uint64_t Value, std::size_t Width)
{
  for (std::size_t I = 0; I < Width; I++) {
    B[Offset + I] = uint8_t (Value >> (8 * I));
  }
}

uint64_t
Get (const uint8_t *B, std::size_t Offset, std::size_t Width)
{
  uint64_t Value = 0;
  for (std::size_t I = 0; I < Width; I++) {
    Value |= uint64_t (B[Offset + I]) << (8 * I);
  }
  return Value;
}

uint8_t
Sum (const uint8_t *B, std::size_t Size)
{
  uint8_t S = 0;
  for (std::size_t I = 0; I < Size; I++) {
    S = uint8_t (S + B[I]);
  }
  return S;
}

// SRAT structures as QEMU 7.2 writes them.
using CxlTest::SratBytes::Apic;
using CxlTest::SratBytes::Memory;
using CxlTest::SratBytes::X2Apic;
const auto &GenericPortOf = CxlTest::SratBytes::GenericPort;

Bytes
Srat (const std::vector<Bytes> &Structures, uint8_t Revision = 1)
{
  return CxlTest::SratBytes::Table (Structures, Revision);
}

// QEMU 7.2 with -smp 2 and one NUMA node of 512 MiB: two CPUs, RAM below
// 640 KiB and from 1 MiB, and its disabled padding entry.
Bytes
QemuSrat ()
{
  return Srat ({ Apic (0, 0), Apic (0, 1), Memory (0, 0, 0xA0000), Memory (0, 0x100000, 0x1FF00000), Memory (0, 0, 0, 0) });
}

// The records as the tool writes them: five little-endian UINT32 each.
Bytes
Records (const std::vector<GENERIC_PORT_RECORD> &Ports)
{
  Bytes B (Ports.size () * 20, 0);
  for (std::size_t I = 0; I < Ports.size (); I++) {
    Put (B, I * 20, Ports[I].Uid, 4);
    Put (B, I * 20 + 4, Ports[I].ReadLatencyPs, 4);
    Put (B, I * 20 + 8, Ports[I].WriteLatencyPs, 4);
    Put (B, I * 20 + 12, Ports[I].ReadBandwidthMBps, 4);
    Put (B, I * 20 + 16, Ports[I].WriteBandwidthMBps, 4);
  }
  return B;
}

// Two host bridges, UIDs 12 and 13.
const std::vector<GENERIC_PORT_RECORD> kTwoPorts = {
  { 12, 100000, 150000, 20000, 10000 },
  { 13, 250000, 300000, 8000, 4000 },
};

GENERIC_PORTS
Parsed (const std::vector<GENERIC_PORT_RECORD> &Ports)
{
  GENERIC_PORTS P;
  Bytes         B      = Records (Ports);
  const char   *Reason = GenericPortsParse (B.data (), B.size (), &P);
  EXPECT_EQ (Reason, nullptr) << Reason;
  return P;
}

struct Merged {
  const char *Reason;
  SRAT_MERGE  Merge;
  Bytes       Table;
};

Merged
Merge (const Bytes &Table, const GENERIC_PORTS &Ports, std::size_t Slack = 0)
{
  Merged M;
  M.Table.assign (Table.size () + Ports.Count * 32 + Slack, 0xCC);
  M.Reason = SratMerge (Table.data (), Table.size (), &Ports, M.Table.data (), M.Table.size (), &M.Merge);
  return M;
}

// ------------------------------------------------------------ the records

// Every record in file order, each figure as written.
TEST (GenericPorts, RecordsReadInFileOrder)
{
  GENERIC_PORTS P = Parsed (kTwoPorts);
  ASSERT_EQ (P.Count, 2u);
  EXPECT_EQ (P.Port[0].Uid, 12u);
  EXPECT_EQ (P.Port[0].ReadLatencyPs, 100000u);
  EXPECT_EQ (P.Port[0].WriteLatencyPs, 150000u);
  EXPECT_EQ (P.Port[0].ReadBandwidthMBps, 20000u);
  EXPECT_EQ (P.Port[0].WriteBandwidthMBps, 10000u);
  EXPECT_EQ (P.Port[1].Uid, 13u);
  EXPECT_EQ (P.Port[1].WriteBandwidthMBps, 4000u);
}

struct RecordRow {
  const char *Name;
  Bytes       File;
  const char *Reason;  // nullptr: taken
};

std::vector<RecordRow>
RecordRows ()
{
  auto Ports = [] (std::size_t Count) {
    std::vector<GENERIC_PORT_RECORD> P;
    for (std::size_t I = 0; I < Count; I++) {
      P.push_back ({ uint32_t (I), 418000, 488000, 200, 100 });
    }
    return Records (P);
  };
  auto        Cut   = [] (Bytes B, std::size_t Size) { B.resize (Size); return B; };
  auto        Two   = [] (GENERIC_PORT_RECORD A, GENERIC_PORT_RECORD B) { return Records ({ A, B }); };
  const char *Whole = "its size is no whole number of 20-byte records";
  return {
    { "empty", {}, "it is empty" },
    { "one record", Ports (1), nullptr },
    { "one byte short", Cut (Ports (1), 19), Whole },
    { "one byte over", Cut (Ports (2), 21), Whole },
    { "16 records", Ports (16), nullptr },
    { "17 records", Ports (17), "it holds more than 16 records" },
    { "read latency 0", Records ({ { 1, 0, 1, 1, 1 } }), "a record has a latency or bandwidth of 0" },
    { "write latency 0", Records ({ { 1, 1, 0, 1, 1 } }), "a record has a latency or bandwidth of 0" },
    { "read bandwidth 0", Records ({ { 1, 1, 1, 0, 1 } }), "a record has a latency or bandwidth of 0" },
    { "write bandwidth 0", Records ({ { 1, 1, 1, 1, 0 } }), "a record has a latency or bandwidth of 0" },
    { "UID twice", Two ({ 7, 1, 1, 1, 1 }, { 7, 2, 2, 2, 2 }), "two records have the same UID" },
    { "largest figures", Records ({ { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF } }), nullptr },
    // The figures of all ports share one unit: 1 and 65534 fit, 1 and 65535 do not.
    { "read latencies 1 and 65534", Two ({ 1, 1, 1, 1, 1 }, { 2, 65534, 1, 1, 1 }), nullptr },
    { "read latencies 1 and 65535", Two ({ 1, 1, 1, 1, 1 }, { 2, 65535, 1, 1, 1 }), "the read latencies have no common unit in which each fits a 16-bit HMAT entry" },
    { "write latencies 3 and 196605", Two ({ 1, 1, 3, 1, 1 }, { 2, 1, 196605, 1, 1 }), "the write latencies have no common unit in which each fits a 16-bit HMAT entry" },
    { "write latencies 3 and 196602", Two ({ 1, 1, 3, 1, 1 }, { 2, 1, 196602, 1, 1 }), nullptr },
    { "read bandwidths 1 and 65535", Two ({ 1, 1, 1, 1, 1 }, { 2, 1, 1, 65535, 1 }), "the read bandwidths have no common unit in which each fits a 16-bit HMAT entry" },
    { "write bandwidths 1 and 65535", Two ({ 1, 1, 1, 1, 1 }, { 2, 1, 1, 1, 65535 }), "the write bandwidths have no common unit in which each fits a 16-bit HMAT entry" },
  };
}

// Each rule at its boundary, both sides; a refused file leaves no record.
TEST (GenericPorts, TakesAndRefusesAtEachBoundary)
{
  for (const RecordRow &Row : RecordRows ()) {
    GENERIC_PORTS P;
    P.Count            = 99;
    const char *Reason = GenericPortsParse (Row.File.data (), Row.File.size (), &P);
    if (Row.Reason == nullptr) {
      EXPECT_EQ (Reason, nullptr) << Row.Name << ": " << Reason;
      EXPECT_EQ (P.Count, Row.File.size () / 20) << Row.Name;
    } else {
      ASSERT_NE (Reason, nullptr) << Row.Name;
      EXPECT_EQ (std::string (Reason), Row.Reason) << Row.Name;
      EXPECT_EQ (P.Count, 0u) << Row.Name;
    }
  }
}

// ------------------------------------------------------------ the SRAT

// QEMU's bytes stay; one 32-byte structure a port follows, domains from the
// highest + 1; the header's length and checksum cover the whole.
TEST (SratMerge, QemuSratThenOneGenericPortPerRecord)
{
  Bytes  Qemu = QemuSrat ();
  Merged M    = Merge (Qemu, Parsed (kTwoPorts), 3);
  ASSERT_EQ (M.Reason, nullptr) << M.Reason;
  ASSERT_EQ (Qemu.size (), 48u + 32 + 120);
  EXPECT_EQ (M.Merge.Size, 200u + 64);
  EXPECT_EQ (M.Merge.FirstPortDomain, 1u);
  const uint8_t *T = M.Table.data ();
  EXPECT_EQ (std::memcmp (T, "SRAT", 4), 0);
  EXPECT_EQ (Get (T, 4, 4), 264u);
  EXPECT_EQ (Sum (T, 264), 0);
  // Everything of QEMU's but length and checksum.
  EXPECT_EQ (std::memcmp (T + 8, Qemu.data () + 8, 1), 0);
  EXPECT_EQ (std::memcmp (T + 10, Qemu.data () + 10, Qemu.size () - 10), 0);
  const uint8_t Port0[32] = { 6, 32, 0, 0, 1, 0, 0, 0, 'A', 'C', 'P', 'I', '0', '0', '1', '6', 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
  const uint8_t Port1[32] = { 6, 32, 0, 0, 2, 0, 0, 0, 'A', 'C', 'P', 'I', '0', '0', '1', '6', 13, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0 };
  EXPECT_EQ (std::memcmp (T + 200, Port0, 32), 0);
  EXPECT_EQ (std::memcmp (T + 232, Port1, 32), 0);
  // Not a byte past the table.
  EXPECT_EQ (T[264], 0xCC);
  EXPECT_EQ (T[266], 0xCC);
}

struct DomainRow {
  const char *Name;
  Bytes       Table;
  uint32_t    FirstPortDomain;
};

// The first port's domain follows the highest of every structure that has
// one, enabled or not; a processor's high domain bits count from revision 2.
TEST (SratMerge, PortsFollowTheHighestDomain)
{
  const DomainRow Rows[] = {
    { "one node", QemuSrat (), 1 },
    { "memory-only node 3", Srat ({ Apic (0, 0), Memory (0, 0, 0x20000000), Memory (3, 0x20000000, 0x10000000) }), 4 },
    { "disabled memory entry of node 9", Srat ({ Apic (0, 0), Memory (9, 0, 0, 0) }), 10 },
    { "x2APIC in node 5", Srat ({ Apic (0, 0), X2Apic (5, 300) }), 6 },
    { "APIC high bits, revision 1", Srat ({ Apic (0, 0), Apic (2, 1, 1, 1) }, 1), 3 },
    { "APIC high bits, revision 2", Srat ({ Apic (0, 0), Apic (2, 1, 1, 1) }, 2), 0x103 },
    { "a generic port of another UID", Srat ({ Apic (0, 0), GenericPortOf (7, 99) }), 8 },
    { "unknown type 0x20 passed over", Srat ({ Apic (0, 0), Bytes{ 0x20, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF } }), 1 },
    { "highest 0xFFFFFFFD, two ports", Srat ({ Apic (0, 0), Memory (0xFFFFFFFD, 0, 0, 0) }), 0xFFFFFFFE },
  };
  for (const DomainRow &Row : Rows) {
    Merged M = Merge (Row.Table, Parsed (kTwoPorts));
    ASSERT_EQ (M.Reason, nullptr) << Row.Name << ": " << M.Reason;
    EXPECT_EQ (M.Merge.FirstPortDomain, Row.FirstPortDomain) << Row.Name;
    EXPECT_EQ (Get (M.Table.data (), Row.Table.size () + 4, 4), Row.FirstPortDomain) << Row.Name;
    EXPECT_EQ (Get (M.Table.data (), Row.Table.size () + 32 + 4, 4), Row.FirstPortDomain + 1) << Row.Name;
    EXPECT_EQ (Sum (M.Table.data (), M.Merge.Size), 0) << Row.Name;
  }
}

struct SratRow {
  const char *Name;
  Bytes       Table;
  std::size_t Given;  // bytes readable at the table (0: its size)
  const char *Reason;
};

Bytes
WithLength (Bytes B, uint32_t Length)
{
  Put (B, 4, Length, 4);
  return B;
}

// Every refusal, with the table damaged at one place.
TEST (SratMerge, RefusesWhatIsNoSratForThesePorts)
{
  Bytes Short = QemuSrat ();
  Short.resize (47);
  Bytes NotSrat = QemuSrat ();
  std::memcpy (NotSrat.data (), "SLIT", 4);
  const SratRow Rows[] = {
    { "47 bytes", Short, 0, "it is shorter than an SRAT header" },
    { "signature SLIT", NotSrat, 0, "its signature is not SRAT" },
    { "length 47", WithLength (QemuSrat (), 47), 0, "its length is shorter than an SRAT header" },
    { "length one past the bytes", WithLength (QemuSrat (), 201), 0, "its length is past the table's bytes" },
    { "a structure of length 0", Srat ({ Apic (0, 0), Bytes{ 1, 0, 0, 0 } }), 0, "a structure is shorter than 2 bytes" },
    { "a structure of length 1", Srat ({ Apic (0, 0), Bytes{ 1, 1 } }), 0, "a structure is shorter than 2 bytes" },
    { "one byte left at the end", Srat ({ Apic (0, 0), Bytes{ 0x20 } }), 0, "a structure is shorter than 2 bytes" },
    { "a structure past the end", WithLength (Srat ({ Apic (0, 0), Memory (0, 0, 1) }), 48 + 16 + 39), 0, "a structure runs past the table's end" },
    { "a memory structure of 39 bytes", Srat ({ Apic (0, 0), Bytes{ 1, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } }), 0, "a structure is shorter than its type's layout" },
    { "an APIC structure of 15 bytes", Srat ({ Bytes{ 0, 15, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } }), 0, "a structure is shorter than its type's layout" },
    { "no CPU (QEMU without -numa has no SRAT at all)", Srat ({ Memory (0, 0, 0x20000000) }), 0, "no enabled processor is in proximity domain 0" },
    { "CPUs in domain 1 only", Srat ({ Apic (1, 0), Memory (0, 0, 0x20000000) }), 0, "no enabled processor is in proximity domain 0" },
    { "a disabled CPU in domain 0", Srat ({ Apic (0, 0, 0), Apic (1, 1) }), 0, "no enabled processor is in proximity domain 0" },
    { "a generic port of UID 13 already", Srat ({ Apic (0, 0), GenericPortOf (1, 13) }), 0, "it has a generic port of one of the UIDs already" },
    { "highest 0xFFFFFFFE, two ports", Srat ({ Apic (0, 0), Memory (0xFFFFFFFE, 0, 0, 0) }), 0, "the ports' proximity domains would pass 0xFFFFFFFF" },
  };
  GENERIC_PORTS Ports = Parsed (kTwoPorts);
  for (const SratRow &Row : Rows) {
    Bytes       Out (Row.Table.size () + 64 + 64, 0xCC);
    SRAT_MERGE  Result;
    const char *Reason = SratMerge (Row.Table.data (), Row.Given ? Row.Given : Row.Table.size (), &Ports, Out.data (), Out.size (), &Result);
    ASSERT_NE (Reason, nullptr) << Row.Name;
    EXPECT_EQ (std::string (Reason), Row.Reason) << Row.Name;
    EXPECT_EQ (Out[0], 0xCC) << Row.Name << ": nothing written";
  }
}

// One byte short of the merged size writes nothing but says the size; the
// exact size builds.
TEST (SratMerge, CapacityAtTheMergedSize)
{
  Bytes         Qemu  = QemuSrat ();
  GENERIC_PORTS Ports = Parsed (kTwoPorts);
  Bytes         Out (Qemu.size () + 64, 0xCC);
  SRAT_MERGE    Result;
  ASSERT_NE (SratMerge (Qemu.data (), Qemu.size (), &Ports, Out.data (), Out.size () - 1, &Result), nullptr);
  EXPECT_EQ (Result.Size, Qemu.size () + 64);
  EXPECT_EQ (Out[0], 0xCC);
  EXPECT_EQ (SratMerge (Qemu.data (), Qemu.size (), &Ports, Out.data (), Out.size (), &Result), nullptr);
}

// 16 MiB is the largest SRAT taken: 419429 memory structures pass in one
// walk; a length of 16 MiB + 1 is refused before any structure is read.
TEST (SratMerge, HugeSrat)
{
  std::vector<Bytes> Structures = { Apic (0, 0) };
  Bytes              Table      = Srat (Structures);
  Bytes              One        = Memory (0, 0x100000, 0x100000);
  std::size_t        Count      = (SRAT_MAX_SIZE - Table.size ()) / 40;
  Table.reserve (SRAT_MAX_SIZE + 1);
  for (std::size_t I = 0; I < Count; I++) {
    Put (One, 2, I % 7, 4);
    Table.insert (Table.end (), One.begin (), One.end ());
  }
  Table.resize (SRAT_MAX_SIZE, 0);
  // The rest as one structure of an unknown type, 2 to 40 bytes.
  std::size_t Rest = SRAT_MAX_SIZE - (48 + 16 + Count * 40);
  ASSERT_GE (Rest, 2u);
  Table[SRAT_MAX_SIZE - Rest]     = 0x30;
  Table[SRAT_MAX_SIZE - Rest + 1] = uint8_t (Rest);
  Put (Table, 4, SRAT_MAX_SIZE, 4);
  GENERIC_PORTS Ports = Parsed (kTwoPorts);
  Merged        M     = Merge (Table, Ports);
  ASSERT_EQ (M.Reason, nullptr) << M.Reason;
  EXPECT_EQ (M.Merge.Size, uint32_t (SRAT_MAX_SIZE + 64));
  EXPECT_EQ (M.Merge.FirstPortDomain, 7u);

  Table.push_back (0);
  Put (Table, 4, SRAT_MAX_SIZE + 1, 4);
  EXPECT_EQ (std::string (Merge (Table, Ports).Reason), "its length is past the table's bytes");
}

// 16 ports: 16 structures, domains 1 to 16.
TEST (SratMerge, SixteenPorts)
{
  std::vector<GENERIC_PORT_RECORD> Records;
  for (uint32_t I = 0; I < 16; I++) {
    Records.push_back ({ 100 + I, 1000 * (I + 1), 2000 * (I + 1), 100 * (I + 1), 50 * (I + 1) });
  }
  Bytes  Qemu = QemuSrat ();
  Merged M    = Merge (Qemu, Parsed (Records));
  ASSERT_EQ (M.Reason, nullptr) << M.Reason;
  EXPECT_EQ (M.Merge.Size, Qemu.size () + 16 * 32);
  for (uint32_t I = 0; I < 16; I++) {
    const uint8_t *Port = M.Table.data () + Qemu.size () + 32 * I;
    EXPECT_EQ (Get (Port, 0, 2), 0x2006u) << I;
    EXPECT_EQ (Get (Port, 4, 4), 1 + I) << I;
    EXPECT_EQ (Get (Port, 16, 4), 100 + I) << I;
  }
  EXPECT_EQ (Sum (M.Table.data (), M.Merge.Size), 0);
}

// ------------------------------------------------------------ the HMAT

struct Field {
  std::size_t Offset;
  std::size_t Width;
  uint64_t    Value;
};

// The whole HMAT of the two ports from domain 0 to domains 1 and 2, field
// by field: every byte of the 312 is in one row.
TEST (Hmat, TwoPortsFieldByField)
{
  GENERIC_PORTS P = Parsed (kTwoPorts);
  Bytes         T (HMAT_MAX_SIZE + 1, 0xCC);
  ASSERT_EQ (HmatBuild (&P, 0, 1, T.data (), uint32_t (T.size ())), 312u);
  EXPECT_EQ (std::memcmp (T.data () + 10, "CXLQMUCXLHMAT ", 14), 0);
  EXPECT_EQ (Sum (T.data (), 312), 0);
  std::vector<Field> Rows = {
    { 0, 4, 0x54414D48 },
    { 4, 4, 312 },
    { 8, 1, 2 },
    { 24, 4, 1 },
    { 28, 4, 0x514C5843 },
    { 32, 4, 1 },
    { 36, 4, 0 },
    // Memory proximity domain attributes: no attached initiator, domains 1 and 2.
    { 40, 2, 0 },
    { 42, 2, 0 },
    { 44, 4, 40 },
    { 48, 2, 0 },
    { 50, 2, 0 },
    { 52, 4, 0 },
    { 56, 4, 1 },
    { 60, 8, 0 },
    { 68, 8, 0 },
    { 76, 4, 0 },
    { 80, 2, 0 },
    { 82, 2, 0 },
    { 84, 4, 40 },
    { 88, 2, 0 },
    { 90, 2, 0 },
    { 92, 4, 0 },
    { 96, 4, 2 },
    { 100, 8, 0 },
    { 108, 8, 0 },
    { 116, 4, 0 },
  };
  // Locality structures of 48 bytes: read latency (gcd 50000 ps: 2, 5),
  // write latency (150000 ps: 1, 2), read bandwidth (4000 MB/s: 5, 2),
  // write bandwidth (2000 MB/s: 5, 2).
  const struct {
    uint8_t  DataType;
    uint64_t Unit;
    uint16_t Entry0, Entry1;
  } Localities[] = { { 1, 50000, 2, 5 }, { 2, 150000, 1, 2 }, { 4, 4000, 5, 2 }, { 5, 2000, 5, 2 } };
  std::size_t At = 120;
  for (const auto &L : Localities) {
    std::vector<Field> Structure = {
      { At, 2, 1 },
      { At + 2, 2, 0 },
      { At + 4, 4, 48 },
      { At + 8, 1, 0 },
      { At + 9, 1, L.DataType },
      { At + 10, 1, 0 },
      { At + 11, 1, 0 },
      { At + 12, 4, 1 },
      { At + 16, 4, 2 },
      { At + 20, 4, 0 },
      { At + 24, 8, L.Unit },
      { At + 32, 4, 0 },
      { At + 36, 4, 1 },
      { At + 40, 4, 2 },
      { At + 44, 2, L.Entry0 },
      { At + 46, 2, L.Entry1 },
    };
    Rows.insert (Rows.end (), Structure.begin (), Structure.end ());
    At += 48;
  }
  ASSERT_EQ (At, 312u);
  // OEM ids by the memcmp, the checksum by Sum, the rest by the rows.
  std::vector<bool> Covered (312, false);
  for (std::size_t I = 9; I < 24; I++) {
    Covered[I] = true;
  }
  for (const Field &F : Rows) {
    EXPECT_EQ (Get (T.data (), F.Offset, F.Width), F.Value) << "offset " << F.Offset;
    for (std::size_t I = F.Offset; I < F.Offset + F.Width; I++) {
      Covered[I] = true;
    }
  }
  for (std::size_t I = 0; I < 312; I++) {
    EXPECT_TRUE (Covered[I]) << "byte " << I << " is in no row";
  }
  EXPECT_EQ (T[312], 0xCC);
}

// The same bytes into an odd address; one byte short of the size builds nothing.
TEST (Hmat, UnalignedBufferAndCapacity)
{
  GENERIC_PORTS P = Parsed (kTwoPorts);
  Bytes         Aligned (312), Odd (313 + 1, 0xCC);
  ASSERT_EQ (HmatBuild (&P, 0, 1, Aligned.data (), 312), 312u);
  ASSERT_EQ (HmatBuild (&P, 0, 1, Odd.data () + 1, 312), 312u);
  EXPECT_EQ (std::memcmp (Aligned.data (), Odd.data () + 1, 312), 0);
  Bytes Short (311, 0xCC);
  EXPECT_EQ (HmatBuild (&P, 0, 1, Short.data (), 311), 0u);
  EXPECT_EQ (Short[0], 0xCC);
  GENERIC_PORTS None;
  None.Count = 0;
  EXPECT_EQ (HmatBuild (&None, 0, 1, Aligned.data (), 312), 0u);
}

// 16 ports: HMAT_MAX_SIZE bytes, targets 1..16 in order, each entry the
// port's figure over the unit (all multiples of the first port's here).
TEST (Hmat, SixteenPorts)
{
  std::vector<GENERIC_PORT_RECORD> Records;
  for (uint32_t I = 0; I < 16; I++) {
    Records.push_back ({ 100 + I, 1000 * (I + 1), 2000 * (I + 1), 100 * (I + 1), 50 * (I + 1) });
  }
  GENERIC_PORTS P = Parsed (Records);
  Bytes         T (HMAT_MAX_SIZE, 0);
  ASSERT_EQ (HmatBuild (&P, 0, 1, T.data (), HMAT_MAX_SIZE), uint32_t (HMAT_MAX_SIZE));
  EXPECT_EQ (HMAT_MAX_SIZE, 40 + 16 * 40 + 4 * (36 + 16 * 6));
  const uint64_t Units[] = { 1000, 2000, 100, 50 };
  for (std::size_t L = 0; L < 4; L++) {
    std::size_t At = 40 + 16 * 40 + L * 132;
    EXPECT_EQ (Get (T.data (), At + 4, 4), 132u);
    EXPECT_EQ (Get (T.data (), At + 16, 4), 16u);
    EXPECT_EQ (Get (T.data (), At + 24, 8), Units[L]);
    for (uint32_t I = 0; I < 16; I++) {
      EXPECT_EQ (Get (T.data (), At + 36 + 4 * I, 4), 1 + I);
      EXPECT_EQ (Get (T.data (), At + 100 + 2 * I, 2), 1 + I);
    }
  }
  EXPECT_EQ (Sum (T.data (), HMAT_MAX_SIZE), 0);
}

// Ports that did not come through GenericPortsParse: a figure of 0 would be
// an HMAT entry of 0, "no figure" to an OS, so nothing is built. Each of the
// second port's figures is 0 in turn; the first port's stay whole.
TEST (Hmat, FigureOfZeroBuildsNothing)
{
  UINT32 GENERIC_PORT_RECORD::*const Figures[] = { &GENERIC_PORT_RECORD::ReadLatencyPs, &GENERIC_PORT_RECORD::WriteLatencyPs, &GENERIC_PORT_RECORD::ReadBandwidthMBps, &GENERIC_PORT_RECORD::WriteBandwidthMBps };
  for (std::size_t Figure = 0; Figure < 4; Figure++) {
    GENERIC_PORTS P            = Parsed (kTwoPorts);
    P.Port[1].*Figures[Figure] = 0;
    Bytes T (HMAT_MAX_SIZE, 0xCC);
    EXPECT_EQ (HmatBuild (&P, 0, 1, T.data (), HMAT_MAX_SIZE), 0u) << Figure;
    EXPECT_EQ (T, Bytes (HMAT_MAX_SIZE, 0xCC)) << Figure;
  }
}

}  // namespace
