/** @file
  The volume this application was loaded from, and whole files read off it.
**/
extern "C" {
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

// 16 MiB, or 16777216 bytes; a file of exactly this size is still accepted.
constexpr UINTN MAX_FILE_SIZE = 16 * 1024 * 1024;

}  // namespace

// Goes from the application's image handle to its loaded-image protocol, from there to the device
// it was loaded from, and on to that device's file system. It must succeed before ReadBootFile is
// called, which uses Run.Volume without checking it.
EFI_STATUS
FindBootVolume (
  IN OUT CONSUMER_RUN &Run
)
{
  CONSUMER_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_STATUS                      Status;

  LoadedImage = nullptr;
  Status      = gBS->HandleProtocol (gImageHandle, &gConsumerLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (EFI_ERROR (Status)) {
    ReportError ("loadedimage", Status, "no loaded-image protocol on the application's handle");
    return Status;
  }

  Run.VolumeHandle = LoadedImage->DeviceHandle;
  Status           = gBS->HandleProtocol (Run.VolumeHandle, &gConsumerSimpleFileSystemProtocolGuid, (VOID **)&Run.Volume);
  if (EFI_ERROR (Status)) {
    // Leaves a definite null after a failure, whatever the call did to the output.
    // Run.VolumeHandle keeps the device handle even then.
    Run.Volume = nullptr;
    ReportError ("filesystem", Status, "no simple file system on the boot device");
    return Status;
  }

  return EFI_SUCCESS;
}

namespace {

/// Reads the whole of an open file; Name is its name in the error lines.
EFI_STATUS
ReadWholeFile (
  IN CONSUMER_FILE_PROTOCOL *File,
  IN CONST CHAR16           *Name,
  OUT BOOT_FILE             *Result
)
{
  EFI_STATUS Status;
  UINT64     End;
  UINT8     *Buffer;
  UINTN      Done;
  CHAR8      Message[128];

  // Moving to the end reveals the size without the file-information GUID.
  End    = 0;
  Status = File->SetPosition (File, CONSUMER_FILE_POSITION_END);
  if (!EFI_ERROR (Status)) {
    Status = File->GetPosition (File, &End);
  }

  if (!EFI_ERROR (Status)) {
    // Without going back to the start, the reads below would begin at the end of the file and
    // return nothing.
    Status = File->SetPosition (File, 0);
  }

  if (EFI_ERROR (Status)) {
    AsciiSPrint (Message, sizeof (Message), "cannot find the size of %s", Name);
    ReportError ("read", Status, Message);
    return Status;
  }

  // Checked before End is narrowed to UINTN below, so the casts cannot cut off a large size where
  // UINTN has 32 bits.
  if (End > MAX_FILE_SIZE) {
    AsciiSPrint (Message, sizeof (Message), "%s is %lu bytes, more than %lu", Name, End, (UINT64)MAX_FILE_SIZE);
    ReportError ("read", EFI_BAD_BUFFER_SIZE, Message);
    return EFI_BAD_BUFFER_SIZE;
  }

  Buffer = (UINT8 *)ConsumerAllocatePool ((UINTN)End);
  if (Buffer == nullptr) {
    AsciiSPrint (Message, sizeof (Message), "no pool for %s (%lu bytes)", Name, End);
    ReportError ("read", EFI_OUT_OF_RESOURCES, Message);
    return EFI_OUT_OF_RESOURCES;
  }

  Done = 0;
  // For an empty file the loop does not run and Status still holds the success of the rewind, so
  // the result has size 0.
  while (Done < (UINTN)End) {
    UINTN Chunk = (UINTN)End - Done;
    // Chunk goes in as the bytes wanted and comes back as the bytes read. If a 10000-byte file
    // yields 4096 at first, the next pass asks for 5904.
    Status      = File->Read (File, &Chunk, Buffer + Done);
    // A read of zero bytes without an error means the file ended early; going on would loop
    // forever.
    if (EFI_ERROR (Status) || (Chunk == 0)) {
      break;
    }

    Done += Chunk;
  }

  // A short read without an error status is reported as EFI_END_OF_FILE, so a partial file is
  // never passed on as success.
  if (EFI_ERROR (Status) || (Done != (UINTN)End)) {
    AsciiSPrint (Message, sizeof (Message), "read %lu of the %lu bytes of %s", (UINT64)Done, End, Name);
    ReportError ("read", EFI_ERROR (Status) ? Status : EFI_END_OF_FILE, Message);
    ConsumerFreePool (Buffer);
    return EFI_ERROR (Status) ? Status : EFI_END_OF_FILE;
  }

  // Result is written only on success. The buffer then belongs to the caller, who releases it with
  // ConsumerFreePool.
  Result->Data = Buffer;
  Result->Size = (UINTN)End;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS
ReadBootFile (
  IN CONSUMER_RUN &Run,
  IN CONST CHAR16 *Name,
  OUT BOOT_FILE   *Result
)
{
  CONSUMER_FILE_PROTOCOL *Root;
  CONSUMER_FILE_PROTOCOL *File;
  EFI_STATUS              Status;
  CHAR8                   Message[128];

  // The volume is opened for each file, so any phase can read one.
  Root   = nullptr;
  Status = Run.Volume->OpenVolume (Run.Volume, &Root);
  if (EFI_ERROR (Status)) {
    ReportError ("filesystem", Status, "cannot open the boot volume");
    return Status;
  }

  File   = nullptr;
  // The cast drops const only because Open takes a non-const name.
  Status = Root->Open (Root, &File, (CHAR16 *)Name, CONSUMER_FILE_MODE_READ, 0);
  if (EFI_ERROR (Status)) {
    AsciiSPrint (Message, sizeof (Message), "cannot open %s on the boot volume", Name);
    ReportError ("open", Status, Message);
  } else {
    Status = ReadWholeFile (File, Name, Result);
    File->Close (File);
  }

  // Reached whether or not the file opened, so the root handle is closed on both paths, after the
  // file's own.
  Root->Close (Root);
  return Status;
}
