/** @file
  One CFMWS entry as a CEDT HOB carries it (256 MiB units, encoded fields),
  as the tests build and model them: the record descriptions give the
  harness, so that a window reads the same on both sides. Plain C++ only, so
  that models which must not see the driver's headers can use it too.
**/
#ifndef CXL_TEST_CFMWS_WINDOW_H_
#define CXL_TEST_CFMWS_WINDOW_H_

#include <Description/PlatformDescription.h>

namespace CxlTest {

using CfmwsWindow = CxlPlatformTool::CfmwsWindow;

}  // namespace CxlTest

#endif  // CXL_TEST_CFMWS_WINDOW_H_
