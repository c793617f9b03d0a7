/** @file
  Link-time doubles for the consumer application's host tests: the boot
  volume serves one file from memory, the pool is malloc, and the report
  goes to two memory channels (so each line can be checked on both).
**/
#include "ConsumerAppDoubles.h"

#include "ConsumerApp.h"
#include "ReportChannel.h"

#include <cstdlib>
#include <cstring>

namespace ConsumerAppDoubles {

std::vector<uint8_t>     gFile;
EFI_STATUS               gFileStatus = EFI_SUCCESS;
std::vector<std::string> gFilesAsked;
std::string              gChannelText[2];
int                      gChannelOpens[2] = { 0, 0 };

namespace {

std::vector<void *> mBlocks;

VOID
MemoryOpen (
  IN CONST REPORT_CHANNEL &Channel
)
{
  gChannelOpens[Channel.Port]++;
}

VOID
MemoryPut (
  IN CONST REPORT_CHANNEL &Channel,
  IN UINT8                 Byte
)
{
  gChannelText[Channel.Port] += char (Byte);
}

}  // namespace

void
Reset ()
{
  gFile.clear ();
  gFileStatus = EFI_SUCCESS;
  gFilesAsked.clear ();
  for (int I = 0; I < 2; I++) {
    gChannelText[I].clear ();
    gChannelOpens[I] = 0;
  }
  for (void *Block : mBlocks) {
    std::free (Block);
  }
  mBlocks.clear ();
}

}  // namespace ConsumerAppDoubles

using namespace ConsumerAppDoubles;

// Port is the index of the channel's text here, not an I/O base.
constinit CONST REPORT_CHANNEL gReportChannels[] = {
  { "memory-0", 0, MemoryOpen, MemoryPut },
  { "memory-1", 1, MemoryOpen, MemoryPut },
};

constinit CONST UINTN gReportChannelCount = ARRAY_SIZE (gReportChannels);

VOID *
ConsumerAllocatePool (
  IN UINTN Size
)
{
  void *Block = std::malloc ((Size == 0) ? 1 : Size);
  // Reset() frees what the code under test keeps for the whole run.
  mBlocks.push_back (Block);
  return Block;
}

VOID
ConsumerFreePool (
  IN VOID *Buffer
)
{
  for (auto It = mBlocks.begin (); It != mBlocks.end (); ++It) {
    if (*It == Buffer) {
      mBlocks.erase (It);
      std::free (Buffer);
      return;
    }
  }
}

EFI_STATUS
ReadBootFile (
  IN CONSUMER_RUN &Run,
  IN CONST CHAR16 *Name,
  OUT BOOT_FILE   *File
)
{
  std::string Ascii;
  for (const CHAR16 *C = Name; *C != 0; C++) {
    Ascii += char (*C);
  }
  gFilesAsked.push_back (Ascii);
  if (EFI_ERROR (gFileStatus)) {
    return gFileStatus;
  }
  File->Data = (UINT8 *)ConsumerAllocatePool (gFile.size ());
  File->Size = gFile.size ();
  if (!gFile.empty ()) {
    std::memcpy (File->Data, gFile.data (), gFile.size ());
  }
  return EFI_SUCCESS;
}
