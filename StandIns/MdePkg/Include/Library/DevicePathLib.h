/** @file
  DevicePathLib: only the node-size constant the module uses; the image links
  no instance of the class.
**/
#ifndef DEVICE_PATH_LIB_H_
#define DEVICE_PATH_LIB_H_

#include <Protocol/DevicePath.h>

#define END_DEVICE_PATH_LENGTH (sizeof (EFI_DEVICE_PATH_PROTOCOL))

#endif  // DEVICE_PATH_LIB_H_
