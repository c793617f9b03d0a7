/** @file
  CEDT bytes and a CxlPlatformProtocol for the tests of the CEDT table
  builders (the consumer's stage and the CxlCedtTable driver): tables as an
  operating system reads them, written field by field from the layout, and
  a protocol that serves windows as the driver does.
**/
#ifndef CEDT_TEST_TABLES_H_
#define CEDT_TEST_TABLES_H_

extern "C" {
#include <Uefi.h>
#include <Protocol/CxlPlatform.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

namespace CedtTestTables {

using Bytes = std::vector<uint8_t>;

inline void
Put (Bytes &B, std::size_t At, uint64_t Value, int Count)
{
  for (int I = 0; I < Count; I++) {
    B[At + I] = uint8_t (Value >> (8 * I));
  }
}

// Sets the checksum at 9 so that the whole table sums to 0.
inline void
Seal (Bytes &T)
{
  uint8_t Sum = 0;
  T[9]        = 0;
  for (uint8_t V : T) {
    Sum = uint8_t (Sum + V);
  }
  T[9] = uint8_t (0 - Sum);
}

// A table of Signature: its header's OEM fields a marker, then Body.
inline Bytes
Table (const char *Signature, const Bytes &Body)
{
  Bytes T (36, 0);
  std::memcpy (T.data (), Signature, 4);
  T[8] = 1;
  for (std::size_t I = 10; I < 36; I++) {
    T[I] = uint8_t (0xA0 + I);
  }
  T.insert (T.end (), Body.begin (), Body.end ());
  Put (T, 4, T.size (), 4);
  Seal (T);
  return T;
}

inline Bytes
Chbs (uint32_t Uid)
{
  Bytes S (32, 0);
  Put (S, 2, 32, 2);
  Put (S, 4, Uid, 4);
  Put (S, 16, 0xFED00000ull + Uid, 8);
  return S;
}

struct Window {
  uint64_t              Base, Size;
  uint8_t               Ways;
  uint32_t              Granularity;
  uint16_t              Restrictions, Qtg;
  std::vector<uint32_t> Targets;
  uint8_t               Arithmetic = 0;
};

// A CFMWS subtable as an operating system reads it.
inline Bytes
Cfmws (const Window &W)
{
  Bytes S (36 + 4 * W.Targets.size (), 0);
  S[0] = 1;
  Put (S, 2, S.size (), 2);
  Put (S, 8, W.Base, 8);
  Put (S, 16, W.Size, 8);
  S[24] = W.Ways;
  S[25] = W.Arithmetic;
  Put (S, 28, W.Granularity, 4);
  Put (S, 32, W.Restrictions, 2);
  Put (S, 34, W.Qtg, 2);
  for (std::size_t T = 0; T < W.Targets.size (); T++) {
    Put (S, 36 + 4 * T, W.Targets[T], 4);
  }
  return S;
}

inline Bytes
Cat (std::vector<Bytes> Parts)
{
  Bytes All;
  for (const Bytes &P : Parts) {
    All.insert (All.end (), P.begin (), P.end ());
  }
  return All;
}

// The table expected from the firmware's Base: its header, the subtables
// Kept of it (all but its CFMWS, in order), one CFMWS per window.
inline Bytes
Built (const Bytes &Base, const Bytes &Kept, const std::vector<Window> &W)
{
  std::vector<Bytes> Parts = { Bytes (Base.begin (), Base.begin () + 36), Kept };
  for (const Window &One : W) {
    Parts.push_back (Cfmws (One));
  }
  Bytes T = Cat (Parts);
  Put (T, 4, T.size (), 4);
  Seal (T);
  return T;
}

// T with its last two bytes one up and one down: the same length and
// checksum, so only a byte-for-byte comparison tells it from T.
inline Bytes
OtherLastBytes (Bytes T)
{
  T[T.size () - 1] = uint8_t (T[T.size () - 1] + 1);
  T[T.size () - 2] = uint8_t (T[T.size () - 2] - 1);
  return T;
}

// CxlPlatformProtocol serving Served as the driver does: the size asked for
// first, then the record; GetCfmwsData of FailIndex answers FailStatus.
struct FakeCxl {
  CXL_PLATFORM_PROTOCOL Protocol = { CXL_PLATFORM_PROTOCOL_REVISION, nullptr, GetCfmwsCount, GetCfmwsData };
  std::vector<Window>   Served;
  int                   FailIndex  = -1;
  EFI_STATUS            FailStatus = EFI_DEVICE_ERROR;
  UINT16                FetchSize  = 0;  ///< not 0: the size the fetch of a record answers

  static FakeCxl *Current;

  static EFI_STATUS EFIAPI
  GetCfmwsCount (CXL_PLATFORM_PROTOCOL *, UINT8 *Count)
  {
    *Count = UINT8 (Current->Served.size ());
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI
  GetCfmwsData (CXL_PLATFORM_PROTOCOL *, UINT8 Index, UINT16 *DataSize, CXL_CFMWS_DATA *Data)
  {
    if (Index >= Current->Served.size ()) {
      return EFI_NOT_FOUND;
    }
    if (Index == Current->FailIndex) {
      return Current->FailStatus;
    }
    const Window &W      = Current->Served[Index];
    UINT16        Needed = UINT16 (32 + 4 * W.Targets.size ());
    if (*DataSize < Needed) {
      *DataSize = Needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    *DataSize = Needed;
    Bytes R (Needed, 0xEE);
    Put (R, 0, W.Base, 8);
    Put (R, 8, W.Size, 8);
    R[16] = W.Ways;
    R[17] = 0;
    Put (R, 20, W.Granularity, 4);
    Put (R, 24, W.Restrictions, 2);
    Put (R, 26, W.Qtg, 2);
    for (std::size_t T = 0; T < W.Targets.size (); T++) {
      Put (R, 28 + 4 * T, W.Targets[T], 4);
    }
    std::memcpy (Data, R.data (), Needed);
    *DataSize = (Current->FetchSize != 0) ? Current->FetchSize : Needed;
    return EFI_SUCCESS;
  }
};

inline FakeCxl *FakeCxl::Current = nullptr;

}  // namespace CedtTestTables

#endif  // CEDT_TEST_TABLES_H_
