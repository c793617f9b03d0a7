/** @file
  The libFuzzer entry of one target; CXL_FUZZ_ENTRY names its body.
**/
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size)
{
  return CxlFuzz::CXL_FUZZ_ENTRY (Data, Size);
}
