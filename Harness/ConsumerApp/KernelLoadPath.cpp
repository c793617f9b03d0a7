/** @file
  What the firmware needs to start a kernel from the boot volume: its device
  path (the volume's own path with a file node for the kernel appended) and
  its load options (the command line in UCS-2, as the kernel's EFI stub
  reads them). Pure functions over the caller's buffers, so they are
  host-tested.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Protocol/DevicePath.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"

namespace {

constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
// A volume's path is a handful of nodes; anything longer is not one.
constexpr UINTN MAX_VOLUME_PATH_BYTES = 1024;

/// Bytes of File with its terminator.
UINTN
NameBytes (
  IN CONST CHAR16 *File
)
{
  UINTN Length = 0;

  while (File[Length] != 0) {
    Length++;
  }

  return (Length + 1) * sizeof (CHAR16);
}

}  // namespace

CONST CHAR8 *
MeasureDevicePath (
  IN CONST VOID *Path,
  OUT UINTN     *Bytes
)
{
  CONST UINT8 *Node = (CONST UINT8 *)Path;
  UINTN        Offset;

  *Bytes = 0;
  if (Path == nullptr) {
    return "the boot volume has no device path";
  }

  for (Offset = 0; Offset + END_DEVICE_PATH_LENGTH <= MAX_VOLUME_PATH_BYTES;) {
    EFI_DEVICE_PATH_PROTOCOL Header;
    UINT16                   Length;

    CopyMem (&Header, Node + Offset, sizeof (Header));
    Length = (UINT16)(Header.Length[0] | (Header.Length[1] << 8));
    if ((Header.Type == END_DEVICE_PATH_TYPE) && (Header.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
      *Bytes = Offset;
      return nullptr;
    }

    if (Length < END_DEVICE_PATH_LENGTH) {
      return "the boot volume's device path has a node shorter than its header";
    }

    Offset += Length;
  }

  return "the boot volume's device path has no end within 1024 bytes";
}

UINTN
KernelPathSize (
  IN UINTN         VolumeBytes,
  IN CONST CHAR16 *File
)
{
  return VolumeBytes + END_DEVICE_PATH_LENGTH + NameBytes (File) + END_DEVICE_PATH_LENGTH;
}

VOID
BuildKernelPath (
  IN CONST VOID   *Volume,
  IN UINTN         VolumeBytes,
  IN CONST CHAR16 *File,
  OUT UINT8       *Path
)
{
  UINTN Name                        = NameBytes (File);
  UINTN NodeBytes                   = END_DEVICE_PATH_LENGTH + Name;
  UINT8 End[END_DEVICE_PATH_LENGTH] = { END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH, 0 };

  CopyMem (Path, Volume, VolumeBytes);
  Path += VolumeBytes;
  Path[0] = MEDIA_DEVICE_PATH;
  Path[1] = MEDIA_FILEPATH_DP;
  Path[2] = (UINT8)NodeBytes;
  Path[3] = (UINT8)(NodeBytes >> 8);
  CopyMem (Path + END_DEVICE_PATH_LENGTH, File, Name);
  CopyMem (Path + NodeBytes, End, sizeof (End));
}

CONST CHAR8 *
WidenCommandLine (
  IN CONST UINT8 *Text,
  IN UINTN        Length,
  OUT CHAR16     *Wide
)
{
  if ((Length == 0) || (Length > CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE)) {
    return "the kernel command line must have 1 to 255 characters";
  }

  for (UINTN Index = 0; Index < Length; Index++) {
    if ((Text[Index] < 0x20) || (Text[Index] > 0x7E)) {
      return "the kernel command line has a character that is not printable ASCII";
    }

    Wide[Index] = Text[Index];
  }

  Wide[Length] = 0;
  return nullptr;
}
