/** @file
  Starting the harness's scripts from its host tests: an argument vector,
  never a shell string, and no standard input (CI has none, and QEMU must
  not wait on one).
**/
#ifndef CXL_HARNESS_CHILD_PROCESS_H_
#define CXL_HARNESS_CHILD_PROCESS_H_

#include <string>
#include <vector>

namespace CxlHarness {

/// Runs Arguments[0] with Arguments as its argument vector and standard
/// input from /dev/null, and returns its exit status, or -1 when it could not
/// be started or did not exit (killed by a signal).
int
Spawn (const std::vector<std::string> &Arguments);

/// The same, with standard output and standard error written to the file
/// Output (made anew).
int
Spawn (const std::vector<std::string> &Arguments, const std::string &Output);

}  // namespace CxlHarness

#endif  // CXL_HARNESS_CHILD_PROCESS_H_
