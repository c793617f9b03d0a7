/** @file
  The raw CEDT Linux read, walked as far as it goes.
**/
#include "LinuxCedtCompare.h"

#include "Common/ReportText.h"

namespace CxlPlatformTool::Linux {

RawCedt
WalkCedt (const std::vector<uint8_t> &T)
{
  RawCedt Raw;
  if (T.size () < CedtHeaderBytes) {
    Raw.Problem = "shorter than the 36-byte header";
    return Raw;
  }
  if (std::string (T.begin (), T.begin () + 4) != "CEDT") {
    Raw.Problem = "no \"CEDT\" signature";
    return Raw;
  }
  Raw.Length      = std::size_t (ReadLe (T, 4, 4));
  std::size_t End = Raw.Length;
  if (End > T.size ()) {
    Raw.Problem = "its length " + std::to_string (Raw.Length) + " is beyond its " + std::to_string (T.size ()) + " bytes";
    End         = T.size ();
  }
  // Every subtable is at least 4 bytes long, so the walk ends.
  for (std::size_t At = CedtHeaderBytes; At < End;) {
    std::size_t Length = std::size_t (ReadLe (T, At + 2, 2));
    if ((At + 4 > End) || (Length < 4) || (At + Length > End)) {
      Raw.Problem += (Raw.Problem.empty () ? "" : "; ") + std::string ("the subtable at byte ") + std::to_string (At) + " does not fit (length " + std::to_string (Length) + ")";
      break;
    }
    if (T[At] == 0) {
      Raw.Chbs++;
    } else if (T[At] == 1) {
      Raw.Cfmws.push_back ({ At, Length });
    }
    At += Length;
  }
  return Raw;
}

}  // namespace CxlPlatformTool::Linux
