/** @file
  The lines the recording DebugLib kept, in order.
**/
#ifndef RECORDING_DEBUG_LIB_H_
#define RECORDING_DEBUG_LIB_H_

extern "C" {
#include <Uefi.h>
}

#include <ostream>
#include <string>
#include <vector>

struct RecordedLine {
  UINTN       Level;
  std::string Text;

  // Both level and text must match, so comparing two vectors of lines checks their order too.
  bool operator== (const RecordedLine &) const = default;
};

inline std::ostream &
operator<< (std::ostream &Out, const RecordedLine &Line)
{
  // Switching back to std::dec keeps later numbers on the stream out of hex; level 0x80000000
  // prints as [0x80000000].
  return Out << "[0x" << std::hex << Line.Level << std::dec << "] " << Line.Text;
}

extern std::vector<RecordedLine> gDebugLines;

#endif  // RECORDING_DEBUG_LIB_H_
