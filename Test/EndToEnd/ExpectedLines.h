/** @file
  The lines the images must print on COM2 and send to the debug sink,
  computed from the description and the calls the report shows: the
  driver's own lines, selected by the print level in force at each call,
  and what each start prints for the start-up inputs it misses.
**/
#ifndef END_TO_END_EXPECTED_LINES_H_
#define END_TO_END_EXPECTED_LINES_H_

#include "BootReport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace EndToEnd {

inline constexpr uint32_t ErrorLevel = 0x80000000;
inline constexpr uint32_t InfoLevel  = 0x00000040;

extern const std::string Count;        ///< GetCfmwsCount's line
extern const std::string Data;         ///< GetCfmwsData's line
extern std::string       ChainFile;    ///< where the driver's library chain asserts a failed constructor
extern std::string       StatusCheck;  ///< the expression ASSERT_EFI_ERROR and ASSERT_RETURN_ERROR assert

/// An image EDK II built: its constructor chain is the generated AutoGen.c, and
/// its status assertions spell the expression as the EDK II tree's own
/// RETURN_ERROR macro does (edk2-stable202605 compares with MAX_BIT).
void                     ExpectEdk2Build ();
extern const std::string EfiNotFound;  ///< the status report before an ASSERT_EFI_ERROR
extern const std::string RetNotFound;  ///< the status report before an ASSERT_RETURN_ERROR
extern const std::string NotReady;     ///< the start without a CEDT HOB

/// An expected line is literal; ending in '*', only that prefix is known;
/// starting with "regex:", the rest is an ECMAScript expression for the whole line.
struct Expected {
  std::vector<std::string> Com2;  ///< selected by the print level
  std::vector<std::string> Sink;  ///< selected by the sink's mask
};

/// Every line the driver prints for the calls the report shows. OnStart adds
/// what an image prints while it starts, before its entry point's first line.
Expected ExpectedLines (const Booted &R, const std::function<void (uint64_t Pass, Expected &Lines)> &OnStart = {});

/// All the images' lines of the boot, and the breakpoints their assertions end in.
struct ExpectedBoot {
  Expected Lines;
  uint64_t Breakpoints = 0;
};

/// Each start's start-up lines, then the driver's own.
ExpectedBoot ExpectedRun (const Booted &R);

/// Fails the current test, printing both lists, unless Actual matches Wanted line for line.
void ExpectLines (const std::vector<std::string> &Actual, const std::vector<std::string> &Wanted);

}  // namespace EndToEnd

#endif  // END_TO_END_EXPECTED_LINES_H_
