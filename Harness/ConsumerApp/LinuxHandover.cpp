/** @file
  Handing the machine over to Linux once the run is reported: the kernel is
  loaded from the boot volume with the plan's command line as its load
  options before the report ends, and started after it, so that Linux's CXL
  driver reads the CEDT this application built from the protocol.
**/
extern "C" {
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
}

#include <CxlRunPlan.h>

#include "ConsumerApp.h"
#include "ConsumerReport.h"

namespace {

constexpr char16_t KERNEL_FILE[]      = u"\\EFI\\LINUX\\VMLINUZ";  // CHAR16 once cast
constexpr CHAR8    KERNEL_FILE_TEXT[] = "\\EFI\\LINUX\\VMLINUZ";

/// The boot volume's device path up to its end node.
EFI_STATUS
FindVolumePath (
  IN EFI_HANDLE    Volume,
  OUT CONST VOID **Path,
  OUT UINTN       *Bytes
)
{
  VOID        *Found;
  CONST CHAR8 *Problem;

  Found = nullptr;
  if (EFI_ERROR (gBS->HandleProtocol (Volume, &gEfiDevicePathProtocolGuid, &Found))) {
    Found = nullptr;
  }

  Problem = MeasureDevicePath (Found, Bytes);
  if (Problem != nullptr) {
    ReportError ("linux", EFI_NOT_FOUND, Problem);
    return EFI_NOT_FOUND;
  }

  *Path = Found;
  return EFI_SUCCESS;
}

/// Gives the loaded kernel its command line; the buffer stays for the kernel to read.
EFI_STATUS
SetKernelOptions (
  IN EFI_HANDLE    Kernel,
  IN CONST CHAR16 *Options,
  IN UINTN         Characters
)
{
  CONSUMER_LOADED_IMAGE_PROTOCOL *Image;
  CHAR16                         *Kept;
  EFI_STATUS                      Status;
  UINTN                           Bytes = (Characters + 1) * sizeof (CHAR16);

  Image  = nullptr;
  Status = gBS->HandleProtocol (Kernel, &gConsumerLoadedImageProtocolGuid, (VOID **)&Image);
  if (EFI_ERROR (Status)) {
    ReportError ("linux", Status, "no loaded-image protocol on the kernel's handle");
    return Status;
  }

  Kept = (CHAR16 *)ConsumerAllocatePool (Bytes);
  if (Kept == nullptr) {
    ReportError ("linux", EFI_OUT_OF_RESOURCES, "no pool for the kernel command line");
    return EFI_OUT_OF_RESOURCES;
  }

  CopyMem (Kept, Options, Bytes);
  Image->LoadOptions     = Kept;
  Image->LoadOptionsSize = (UINT32)Bytes;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS
LoadLinux (
  IN OUT CONSUMER_RUN &Run
)
{
  CONST PLAN_RECORD *Record;
  CHAR16             Options[CXL_RUN_PLAN_BOOT_LINUX_MAX_COMMAND_LINE + 1];
  CONST CHAR8       *Problem;
  CONST VOID        *Volume;
  UINTN              VolumeBytes;
  UINT8             *Path;
  EFI_HANDLE         Kernel;
  EFI_STATUS         Status;

  Record = PlanLast (Run.Plan, CXL_RUN_PLAN_BOOT_LINUX);
  if (Record == nullptr) {
    return EFI_SUCCESS;
  }

  Problem = WidenCommandLine (Record->Data, Record->Length, Options);
  if (Problem != nullptr) {
    ReportError ("linux", EFI_INVALID_PARAMETER, Problem);
    return EFI_INVALID_PARAMETER;
  }

  Status = FindVolumePath (Run.VolumeHandle, &Volume, &VolumeBytes);
  if (EFI_ERROR (Status)) {
    return Status;
  }

  Path = (UINT8 *)ConsumerAllocatePool (KernelPathSize (VolumeBytes, (CONST CHAR16 *)KERNEL_FILE));
  if (Path == nullptr) {
    ReportError ("linux", EFI_OUT_OF_RESOURCES, "no pool for the kernel's device path");
    return EFI_OUT_OF_RESOURCES;
  }

  BuildKernelPath (Volume, VolumeBytes, (CONST CHAR16 *)KERNEL_FILE, Path);
  Kernel = nullptr;
  Status = gBS->LoadImage (FALSE, gImageHandle, (EFI_DEVICE_PATH_PROTOCOL *)Path, nullptr, 0, &Kernel);
  ConsumerFreePool (Path);
  ReportBegin ("linux");
  ReportHex64 ("status", Status);
  ReportString ("path", KERNEL_FILE_TEXT);
  ReportText ("options", (CONST CHAR8 *)Record->Data, Record->Length);
  ReportEnd ();
  if (EFI_ERROR (Status)) {
    ReportError ("linux", Status, "cannot load \\EFI\\LINUX\\VMLINUZ from the boot volume");
    // A security refusal still makes the image's handle; it is not to be started.
    if (Kernel != nullptr) {
      gBS->UnloadImage (Kernel);
    }

    return Status;
  }

  Status = SetKernelOptions (Kernel, Options, Record->Length);
  if (EFI_ERROR (Status)) {
    gBS->UnloadImage (Kernel);
    return Status;
  }

  Run.Kernel = Kernel;
  return EFI_SUCCESS;
}

VOID
StartLinux (
  IN OUT CONSUMER_RUN &Run
)
{
  EFI_STATUS Status;

  // The report has ended; a kernel that takes over never comes back.
  Status = gBS->StartImage (Run.Kernel, nullptr, nullptr);
  ReportBegin ("linux-returned");
  ReportHex64 ("status", Status);
  ReportEnd ();
}
