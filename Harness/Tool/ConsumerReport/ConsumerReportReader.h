/** @file
  Reading the consumer application's report (COM3, one JSON object a line)
  and the driver's own lines (COM2), and rendering both for people.
**/
#ifndef CXL_CONSUMER_REPORT_READER_H_
#define CXL_CONSUMER_REPORT_READER_H_

#include "LinuxReport/LinuxReport.h"
#include "Description/PlatformDescription.h"
#include "Common/ReportDecoders.h"
#include "Common/ReportText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace CxlPlatformTool {

struct RenderResult {
  bool        Complete = false;  ///< the run finished (done, no error, images loaded) and Linux's side, when given, passed
  std::string Failure;           ///< why the consumer's run did not finish, for the last line of the output
  std::string LinuxFailure;      ///< else why Linux's side fails (its report, a window that differs)
};

/// Linux's report of a run that boots it: the file's name, and its text
/// (nullopt when the file could not be read).
struct LinuxReportFile {
  std::string                Name;
  std::optional<std::string> Text;
  std::optional<std::string> MemoryDir;  ///< the devices' backing files, for the memory check
};

/// Writes the report stage by stage to Out. Com3 and Com2 are the logs'
/// text. With Linux, a "-- Linux" section follows, set against the
/// protocol's answers in Com3.
RenderResult RenderRunReport (const PlatformDescription &Description, const std::string &Com3, const std::string &Com2, std::ostream &Out, const std::optional<LinuxReportFile> &Linux = std::nullopt);

/// Driver ticks over the mean of the two do-nothing runs, "3.42"; "n/a" when that mean is 0.
std::string TimingRatio (uint64_t NoOpBefore, uint64_t Driver, uint64_t NoOpAfter);

}  // namespace CxlPlatformTool

#endif  // CXL_CONSUMER_REPORT_READER_H_
