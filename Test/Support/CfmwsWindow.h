/** @file
  One CFMWS entry as a CEDT HOB carries it (256 MiB units, encoded fields),
  as the tests build and model them. Plain C++ only, so that models which
  must not see the driver's headers can use it too.
**/
#ifndef CXL_TEST_CFMWS_WINDOW_H_
#define CXL_TEST_CFMWS_WINDOW_H_

#include <cstdint>
#include <vector>

namespace CxlTest {

struct CfmwsWindow {
  uint32_t              BaseHpa     = 0;
  uint32_t              WindowSize  = 0;
  uint8_t               Granularity = 0;
  uint8_t               Ways        = 0;
  uint8_t               Arithmetic  = 0;
  uint8_t               QtgId       = 0;
  std::vector<uint32_t> Targets;
  uint16_t              Restrictions                           = 0;
  bool                  operator== (const CfmwsWindow &) const = default;
};

}  // namespace CxlTest

#endif  // CXL_TEST_CFMWS_WINDOW_H_
