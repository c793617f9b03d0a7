/** @file
  The libFuzzer entry of one target; CXL_FUZZ_ENTRY names its body. Each
  input's machine runs a freshly loaded module, as under the test main.
**/
#include <EmuMachine.h>

#include "FuzzSupport.h"
#include "ModuleGlobals.h"

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  Emu::EmuMachine::SetImageReset (CxlTest::ResetModuleGlobals);
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size)
{
  return CxlFuzz::CXL_FUZZ_ENTRY (Data, Size);
}
