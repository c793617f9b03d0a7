/** @file
  Shared pieces of the fuzz targets: the check that stops a run on a
  mismatch, memory whose end is followed by an unreadable page, and the
  table of targets that the fuzzer mains, the seed writer and the replay
  test share.
**/
#ifndef CXL_FUZZ_SUPPORT_H_
#define CXL_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CfmwsWindow.h"

namespace CxlFuzz {

/// The little-endian value of Width (at most 8) bytes at Bytes.
inline uint64_t
Le (const uint8_t *Bytes, size_t Width)
{
  uint64_t Value = 0;
  for (size_t Index = 0; Index < Width; Index++) {
    Value |= (uint64_t)Bytes[Index] << (8 * Index);
  }
  return Value;
}

/// Prints what failed and stops the process: libFuzzer records the input.
[[noreturn]] void Fail (const char *Condition, const char *File, int Line);

#define FUZZ_CHECK(Condition)                           \
  do {                                                  \
    if (!(Condition)) {                                 \
      ::CxlFuzz::Fail (#Condition, __FILE__, __LINE__); \
    }                                                   \
  } while (0)

/// A readable and writable region whose last byte is followed by 64 KiB of
/// PROT_NONE pages, so any read past what is placed at its end faults: a
/// HOB's fixed part (27,896 bytes) read from an empty payload lands in the
/// guard too, not in whatever is mapped a page further.
class GuardedRegion {
 public:
  static constexpr size_t kGuardBytes = 64 * 1024;

  /// Room for at least Capacity bytes before the guard page.
  explicit GuardedRegion (size_t Capacity);
  ~GuardedRegion ();
  GuardedRegion (const GuardedRegion &)            = delete;
  GuardedRegion &operator= (const GuardedRegion &) = delete;

  /// Copies Bytes so that the last one ends right before the guard page and
  /// returns where the first one went (aligned as the end allows).
  uint8_t *PlaceAtEnd (const uint8_t *Bytes, size_t Size);
  uint8_t *PlaceAtEnd (const std::vector<uint8_t> &Bytes) { return PlaceAtEnd (Bytes.data (), Bytes.size ()); }
  /// The first byte of the guard page.
  uint8_t *Guard () const { return Base_ + Readable_; }

 private:
  uint8_t *Base_;
  size_t   Readable_;
};

/// One fuzz target: returns 0 for an input it ran, -1 for one it rejects
/// before running anything (libFuzzer then keeps it out of the corpus).
struct Target {
  const char *Name;
  int (*Run) (const uint8_t *Data, size_t Size);
};

int FuzzCedtHob (const uint8_t *Data, size_t Size);
int FuzzHobList (const uint8_t *Data, size_t Size);
int FuzzPlatformDescription (const uint8_t *Data, size_t Size);
int FuzzRunReport (const uint8_t *Data, size_t Size);
int FuzzLinuxReport (const uint8_t *Data, size_t Size);
int FuzzFirmwareCedt (const uint8_t *Data, size_t Size);
int FuzzPlatformBoot (const uint8_t *Data, size_t Size);
int FuzzAcpiTables (const uint8_t *Data, size_t Size);

/// The body of FuzzCedtHob, querying QTGs for WriteBandwidths as well.
/// The deepest nesting of Text's JSON objects and arrays, counted outside
/// strings: the report readers' depth limits, computed apart from them.
size_t JsonDepth (const std::string &Text);

int CheckCedtPayload (const uint8_t *Data, size_t Size, const std::vector<uint32_t> &WriteBandwidths);

/// One CFMWS entry as a CEDT payload holds it, read at its fixed offsets.
using CedtWindow = CxlTest::CfmwsWindow;

/// What a CEDT payload says, by the fuzz target's model: whether it keeps
/// every rule, and then its windows in index order and its QTG bandwidths.
struct CedtView {
  bool                    Accepted = false;
  std::vector<CedtWindow> Windows;
  std::vector<uint32_t>   Bandwidths;
};

/// Padded: the HOB's length is Size rounded up to 8 and the padding is zero
/// (as FuzzCedtHob frames its input); otherwise the length is exactly Size.
CedtView ReadCedtPayload (const uint8_t *Data, size_t Size, bool Padded = true);

/// Every target built into the library, by name.
const std::vector<Target> &Targets ();

/// One seed of the committed corpus.
struct Seed {
  std::string          Target;
  std::string          Name;
  std::vector<uint8_t> Bytes;
};

/// The seeds the corpus directory holds, generated afresh.
std::vector<Seed> Seeds ();

}  // namespace CxlFuzz

#endif  // CXL_FUZZ_SUPPORT_H_
