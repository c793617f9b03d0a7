/** @file
  The fuzz targets' check, guarded memory and target table.
**/
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace CxlFuzz {

// Ends the process by a trap instead of returning, so no code runs after a failed FUZZ_CHECK. A
// trap skips the normal exit work, which is why stderr is flushed first.
void
Fail (const char *Condition, const char *File, int Line)
{
  std::fprintf (stderr, "FUZZ CHECK FAILED: %s (%s:%d)\n", Condition, File, Line);
  std::fflush (stderr);
  __builtin_trap ();
}

GuardedRegion::GuardedRegion (size_t Capacity)
{
  const size_t Page = (size_t)sysconf (_SC_PAGESIZE);
  // The guard must start on a page boundary for mprotect, so Capacity is rounded up: with
  // 4096-byte pages 5000 becomes 8192. A Capacity of 0 still gets one page.
  Readable_         = (Capacity + Page - 1) / Page * Page;
  if (Readable_ == 0) {
    Readable_ = Page;
  }

  void *Map = mmap (nullptr, Readable_ + kGuardBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Map == MAP_FAILED) {
    std::perror ("GuardedRegion: mmap");
    std::abort ();
  }

  Base_ = static_cast<uint8_t *> (Map);
  if (mprotect (Base_ + Readable_, kGuardBytes, PROT_NONE) != 0) {
    std::perror ("GuardedRegion: mprotect");
    std::abort ();
  }
}

GuardedRegion::~GuardedRegion ()
{
  munmap (Base_, Readable_ + kGuardBytes);
}

uint8_t *
GuardedRegion::PlaceAtEnd (const uint8_t *Bytes, size_t Size)
{
  if (Size > Readable_) {
    std::fprintf (stderr, "GuardedRegion: %zu bytes do not fit in %zu\n", Size, Readable_);
    std::abort ();
  }

  // Counts back from the guard, so the byte after the copy faults. With Size 0 this is the guard's
  // own address, and even a one-byte read faults.
  uint8_t *At = Guard () - Size;
  // An empty vector may hand over a null pointer, which memcpy must not get even for 0 bytes.
  if (Size != 0) {
    std::memcpy (At, Bytes, Size);
  }

  return At;
}

const std::vector<Target> &
Targets ()
{
  static const std::vector<Target> List = {
    { "FuzzCedtHob", FuzzCedtHob },
    { "FuzzHobList", FuzzHobList },
    { "FuzzPlatformDescription", FuzzPlatformDescription },
    { "FuzzRunReport", FuzzRunReport },
    { "FuzzLinuxReport", FuzzLinuxReport },
    { "FuzzFirmwareCedt", FuzzFirmwareCedt },
    { "FuzzPlatformBoot", FuzzPlatformBoot },
    { "FuzzAcpiTables", FuzzAcpiTables },
  };
  return List;
}

size_t
JsonDepth (const std::string &Text)
{
  size_t Depth    = 0;
  size_t Most     = 0;
  bool   InString = false;
  for (size_t At = 0; At < Text.size (); At++) {
    const char C = Text[At];
    if (InString) {
      if (C == '\\') {
        // Steps over the escaped character, so the quote in \" does not end the string.
        At++;
      } else if (C == '"') {
        InString = false;
      }
    } else if (C == '"') {
      InString = true;
    } else if ((C == '[') || (C == '{')) {
      // The peak is kept apart from the running depth: [[1],2] gives 2.
      Most = std::max (Most, ++Depth);
    } else if (((C == ']') || (C == '}')) && (Depth > 0)) {
      Depth--;
    }
  }
  return Most;
}

}  // namespace CxlFuzz
