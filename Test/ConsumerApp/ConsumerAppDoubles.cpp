/** @file
  Link-time doubles for the consumer application's host tests: the boot
  volume serves one file from memory, the pool is malloc, and the report
  goes to two memory channels (so each line can be checked on both).
**/
#include "ConsumerAppDoubles.h"

#include "ConsumerApp.h"
#include "ReportChannel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ConsumerAppDoubles {

std::vector<uint8_t>     gFile;
EFI_STATUS               gFileStatus = EFI_SUCCESS;
std::vector<std::string> gFilesAsked;
std::string              gChannelText[2];
int                      gChannelOpens[2] = { 0, 0 };
VOID                    *gHobList         = nullptr;
VOID                    *gAcpi20Rsdp      = nullptr;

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

std::size_t
LivePoolBlocks ()
{
  return mBlocks.size ();
}

void
Reset ()
{
  gFile.clear ();
  gFileStatus = EFI_SUCCESS;
  gFilesAsked.clear ();
  gHobList    = nullptr;
  gAcpi20Rsdp = nullptr;
  for (int I = 0; I < 2; I++) {
    gChannelText[I].clear ();
    gChannelOpens[I] = 0;
  }
  for (void *Block : mBlocks) {
    std::free (Block);
  }
  mBlocks.clear ();
}

std::string
Hex64 (uint64_t Value)
{
  char Text[24];
  std::snprintf (Text, sizeof (Text), "0x%016llx", (unsigned long long)Value);
  return Text;
}

std::string
ErrorLine (const std::string &Stage, EFI_STATUS Status, const std::string &Message)
{
  return "{\"event\":\"error\",\"stage\":\"" + Stage + "\",\"status\":\"" + Hex64 (Status) + "\",\"message\":\"" + Message + "\"}\n";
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

// The two entries the consumer looks up; the GUIDs are written out here.
VOID *
FindConfigurationTable (
  IN CONST EFI_GUID *Guid
)
{
  static const EFI_GUID HobListGuid = {
    0x7739f24c, 0x93d7, 0x11d4, { 0x9a, 0x3a, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d }
  };
  static const EFI_GUID Acpi20Guid = {
    0x8868e871, 0xe4f1, 0x11d3, { 0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81 }
  };
  if (std::memcmp (Guid, &HobListGuid, sizeof (EFI_GUID)) == 0) {
    return ConsumerAppDoubles::gHobList;
  }
  if (std::memcmp (Guid, &Acpi20Guid, sizeof (EFI_GUID)) == 0) {
    return ConsumerAppDoubles::gAcpi20Rsdp;
  }
  return nullptr;
}
