/** @file
  SRAT bytes as QEMU 7.2 writes them (hw/i386/acpi-build.c's layout): its
  header, a CPU's APIC and x2APIC, a memory range, and the generic port the
  platform adds. For the ACPI driver's tests and the fuzz target's seeds.
**/
#ifndef CXL_SRAT_BYTES_H_
#define CXL_SRAT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace CxlTest::SratBytes {

using Bytes = std::vector<uint8_t>;

inline void
Put (Bytes &B, std::size_t Offset, uint64_t Value, std::size_t Width)
{
  for (std::size_t I = 0; I < Width; I++) {
    B[Offset + I] = uint8_t (Value >> (8 * I));
  }
}

inline Bytes
Apic (uint8_t Domain, uint8_t ApicId, uint32_t Flags = 1, uint8_t DomainHigh = 0)
{
  Bytes B (16, 0);
  B[1] = 16;
  B[2] = Domain;
  B[3] = ApicId;
  Put (B, 4, Flags, 4);
  B[9] = DomainHigh;  // bits 8..15 of the domain, read from revision 2 on
  return B;
}

inline Bytes
Memory (uint32_t Domain, uint64_t Base, uint64_t Length, uint32_t Flags = 1)
{
  Bytes B (40, 0);
  B[0] = 1;
  B[1] = 40;
  Put (B, 2, Domain, 4);
  Put (B, 8, Base, 8);
  Put (B, 16, Length, 8);
  Put (B, 28, Flags, 4);
  return B;
}

inline Bytes
X2Apic (uint32_t Domain, uint32_t Id, uint32_t Flags = 1)
{
  Bytes B (24, 0);
  B[0] = 2;
  B[1] = 24;
  Put (B, 4, Domain, 4);
  Put (B, 8, Id, 4);
  Put (B, 12, Flags, 4);
  return B;
}

inline Bytes
GenericPort (uint32_t Domain, uint32_t Uid)
{
  Bytes B (32, 0);
  B[0] = 6;
  B[1] = 32;
  Put (B, 4, Domain, 4);
  std::memcpy (B.data () + 8, "ACPI0016", 8);
  Put (B, 16, Uid, 4);
  Put (B, 24, 1, 4);
  return B;
}

/// QEMU's header (revision 1, "BOCHS ", "BXPC    ", reserved 1), the structures, the checksum.
inline Bytes
Table (const std::vector<Bytes> &Structures, uint8_t Revision = 1)
{
  Bytes B (48, 0);
  std::memcpy (B.data (), "SRAT", 4);
  B[8] = Revision;
  std::memcpy (B.data () + 10, "BOCHS BXPC    ", 14);
  Put (B, 24, 1, 4);
  std::memcpy (B.data () + 28, "BXPC", 4);
  Put (B, 32, 1, 4);
  Put (B, 36, 1, 4);
  for (const Bytes &S : Structures) {
    B.insert (B.end (), S.begin (), S.end ());
  }
  Put (B, 4, B.size (), 4);
  uint8_t Sum = 0;
  for (uint8_t Byte : B) {
    Sum = uint8_t (Sum + Byte);
  }
  B[9] = uint8_t (0x100 - Sum);
  return B;
}

}  // namespace CxlTest::SratBytes

#endif  // CXL_SRAT_BYTES_H_
