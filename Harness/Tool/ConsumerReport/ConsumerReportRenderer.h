/** @file
  The consumer report's renderer, shared by its reader, its layout and its
  windows: one handler per event of Harness/Formats/REPORT.md.
**/
#ifndef CXL_CONSUMER_REPORT_RENDERER_H_
#define CXL_CONSUMER_REPORT_RENDERER_H_

#include "ConsumerReportReader.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool::ConsumerReport {

using nlohmann::json;

struct WindowView {
  std::optional<json> SizeEvent;
  std::optional<json> WindowEvent;
  std::size_t         WindowLine = 0;  ///< COM3 line of WindowEvent
};

struct WindowPlace {
  std::size_t Record;
  std::size_t Slot;
  CfmwsWindow Window;
  bool        FromFirmware;  ///< what QEMU's CEDT gives for the topology
};

std::vector<WindowPlace> Places (const PlatformDescription &D);

/// Shows window Index; returns the line that fails the run when its record is not the window it
/// was described as (the description's or QEMU's), else "".
std::string RenderWindow (std::ostream &Out, uint64_t Index, const WindowView &View, const std::vector<WindowPlace> &Described);

// Events are flat: an object, at most a list in it. Deeper lines are damage,
// and bounding them keeps the generic rendering's dump from recursing.
constexpr std::size_t MaxEventDepth = 8;

// Blocks of events gathered and shown together, where their first event arrives.
enum class Block { None,
                   Windows,
                   Qtg,
                   Sink };

// A COM3 line that is not what the report format says, by line number.
struct DamagedLine {
  std::size_t Number;
  bool        Unreadable;  ///< not a JSON event at all (else an event with a damaged field)
  std::string Reason;
  std::string Text;
};

class Renderer {
 public:
  Renderer (const PlatformDescription &D, std::ostream &Out)
      : mD (D), mOut (Out), mDescribed (Places (D)) {}

  void Event (const json &E, std::size_t Line);
  void Damaged (std::size_t Line, bool Unreadable, const std::string &Reason, const std::string &Text)
  {
    mDamaged.push_back ({ Line, Unreadable, Reason, Text });
  }
  void         Flush (Block Keep);
  RenderResult Finish (const std::string &Com2, std::size_t Events, const std::string &LastKind);

  void App (const json &E, std::size_t);
  void Plan (const json &E, std::size_t);
  void HobList (const json &E, std::size_t);
  void Load (const json &E, std::size_t);
  void Start (const json &E, std::size_t);
  void Protocol (const json &E, std::size_t);
  void Count (const json &E, std::size_t);
  void Size (const json &E, std::size_t);
  void Window (const json &E, std::size_t Line);
  void Beyond (const json &E, std::size_t);
  void Qtg (const json &E, std::size_t);
  void DevicePath (const json &E, std::size_t);
  void DebugMask (const json &E, std::size_t);
  void SetMask (const json &E, std::size_t);
  void Sink (const json &E, std::size_t);
  void Breakpoints (const json &E, std::size_t);
  void Restored (const json &E, std::size_t);
  void Error (const json &E, std::size_t);
  void Done (const json &E, std::size_t);
  void Timing (const json &E, std::size_t);
  void HostData (const json &E, std::size_t Line);
  void FirmwareCedt (const json &E, std::size_t);
  void FirmwareCfmws (const json &E, std::size_t Line);
  void CedtTable (const json &E, std::size_t);
  void Linux (const json &E, std::size_t);
  void LinuxReturned (const json &E, std::size_t);
  void Unknown (const json &E, std::size_t);

  /// What the consumer handed Linux, for the "-- Linux" section.
  const ProtocolTables &Tables () const { return mTables; }

 private:
  void FlushWindows ();
  void FlushQtg ();
  void FlushSink ();

  const PlatformDescription     &mD;
  std::ostream                  &mOut;
  std::vector<WindowPlace>       mDescribed;
  std::map<uint64_t, WindowView> mWindows;
  std::vector<json>              mBeyond;
  std::vector<json>              mQtg;
  std::vector<std::string>       mSink;
  std::vector<DamagedLine>       mDamaged;
  std::string                    mErrorMessage;
  std::string                    mLoadRefused;
  std::string                    mKernelFailure;  ///< the kernel was refused or came back
  std::vector<std::string>       mDiffering;      ///< windows whose record is not the one described
  bool                           mDone = false;
  std::optional<uint64_t>        mBreakpoints;
  ProtocolTables                 mTables;
};

}  // namespace CxlPlatformTool::ConsumerReport

#endif  // CXL_CONSUMER_REPORT_RENDERER_H_
