/** @file
  LnkHostDataLib: makes sure the socket-interconnect host-data protocol
  exists, building its 3-page block below 4 GiB (Protocol/LnkHostData.h)
  from the three HOBs of Guid/LnkHostDataHob.h when no other image has
  installed it.
**/
#ifndef LNK_HOST_DATA_LIB_H_
#define LNK_HOST_DATA_LIB_H_

#ifdef __cplusplus
extern "C" {
#endif
#include <Uefi.h>
#include <Guid/LnkHostDataHob.h>
#include <Protocol/LnkHostData.h>
#ifdef __cplusplus
}
#endif

#endif  // LNK_HOST_DATA_LIB_H_
