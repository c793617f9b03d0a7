/** @file
  A fault in the code under test as one test's failure: a read of an
  unmapped or guard page (SIGSEGV, SIGBUS) while a body runs ends that body
  and fails the current test with the signal and the address, and the test
  binary goes on with the next test. Outside a body the signals keep their
  handlers (the address sanitizer's included).
**/
#ifndef CXL_FAULT_GUARD_H_
#define CXL_FAULT_GUARD_H_

#include <functional>

namespace CxlTest {

/// Runs Body; false, with a failure naming What, when it faulted. Bodies do
/// not nest. A body left by a fault skips the destructors of the frames it
/// was in: what they held stays allocated, and the test has failed anyway.
bool
RunCatchingFaults (
  const char                   *What,
  const std::function<void ()> &Body
);

}  // namespace CxlTest

#endif  // CXL_FAULT_GUARD_H_
