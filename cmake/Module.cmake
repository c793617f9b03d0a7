# Library instances and the driver module, shared by the firmware build and
# the host build. Each instance is one target; its sources are the ones its
# INF lists. The firmware build records every compiled source per INF in
# module-sources.txt, which a host test compares with the INFs.

set(CXL_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
# The two targets EDK II platforms build: DEBUG (debug output and
# assertions) and RELEASE (both compiled out). Only the image's libraries
# differ; the harness applications are the same in both.
set(CXL_FIRMWARE_TARGET DEBUG CACHE STRING "Firmware build target: DEBUG or RELEASE")
set_property(CACHE CXL_FIRMWARE_TARGET PROPERTY STRINGS DEBUG RELEASE)
if(NOT CXL_FIRMWARE_TARGET MATCHES "^(DEBUG|RELEASE)$")
  message(FATAL_ERROR "CXL_FIRMWARE_TARGET is ${CXL_FIRMWARE_TARGET}: DEBUG or RELEASE")
endif()
set(CXL_MANIFEST ${CMAKE_BINARY_DIR}/module-sources.txt)
file(WRITE ${CXL_MANIFEST} "")

set(CXL_PRODUCT_INCLUDES
  ${CXL_ROOT}/StandIns/MdePkg/Include
  ${CXL_ROOT}/StandIns/MdeModulePkg/Include
  ${CXL_ROOT}/CxlPlatformPkg/Include
  ${CXL_ROOT}/LnkPkg/Include
  ${CXL_ROOT}/CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/Include)
# The hardware seam (Seams/): only the stand-ins of BaseLib and IoLib, its
# instances and the emulator see its header; no package library may use it.
set(CXL_SEAM_INCLUDES ${CXL_ROOT}/Seams/Include)

# edk2_library(<target> INF <path> SOURCES <files...> [FIRMWARE_SOURCES <files...>]
#              [GENERATED <files...>])
# SOURCES and FIRMWARE_SOURCES are relative to the INF's directory;
# FIRMWARE_SOURCES are built only into the image (the INF lists them under
# [Sources.X64]). GENERATED, relative to the tree's root, stands in for what
# an EDK II build generates itself (AutoGen): it lives outside the packages,
# and no INF lists it.
function(edk2_library Target)
  cmake_parse_arguments(ARG "" "INF" "SOURCES;FIRMWARE_SOURCES;GENERATED" ${ARGN})
  get_filename_component(Dir ${CXL_ROOT}/${ARG_INF} DIRECTORY)
  set(Files ${ARG_SOURCES})
  if(CXL_FIRMWARE_BUILD)
    list(APPEND Files ${ARG_FIRMWARE_SOURCES})
  endif()
  set(Paths "")
  foreach(File ${Files})
    list(APPEND Paths ${Dir}/${File})
  endforeach()
  foreach(File ${ARG_GENERATED})
    list(APPEND Paths ${CXL_ROOT}/${File})
  endforeach()
  foreach(File ${ARG_SOURCES} ${ARG_FIRMWARE_SOURCES})
    file(APPEND ${CXL_MANIFEST} "${ARG_INF}\tSOURCE\t${File}\n")
  endforeach()
  foreach(File ${ARG_GENERATED})
    file(APPEND ${CXL_MANIFEST} "${ARG_INF}\tGENERATED\t${File}\n")
  endforeach()
  if(CXL_FIRMWARE_BUILD)
    add_library(${Target} OBJECT ${Paths})
  else()
    add_library(${Target} STATIC ${Paths})
  endif()
  target_include_directories(${Target} PUBLIC ${CXL_PRODUCT_INCLUDES})
  # As EDK II compiles a module: its own directory is on the include path,
  # and the module's generated header comes first in every source.
  target_include_directories(${Target} PRIVATE ${Dir})
  target_compile_options(${Target} PRIVATE "SHELL:-include ${CXL_ROOT}/StandIns/AutoGen/CxlPlatformDevice/AutoGen.h")
  if(CXL_FIRMWARE_BUILD AND CXL_FIRMWARE_TARGET STREQUAL "RELEASE")
    # As EDK II's RELEASE target: DEBUG and ASSERT compile to nothing.
    target_compile_definitions(${Target} PRIVATE MDEPKG_NDEBUG)
  endif()
endfunction()

edk2_library(BaseLib INF StandIns/MdePkg/Library/BaseLib/BaseLib.inf SOURCES BaseLib.cpp Cpu.cpp)
edk2_library(BaseMemoryLib INF StandIns/MdePkg/Library/BaseMemoryLib/BaseMemoryLib.inf
  SOURCES BaseMemoryLib.cpp FIRMWARE_SOURCES MemLibIntrinsics.cpp)
edk2_library(BasePrintLib INF StandIns/MdePkg/Library/BasePrintLib/BasePrintLib.inf SOURCES PrintLib.cpp)
edk2_library(BaseSortLib INF StandIns/MdeModulePkg/Library/BaseSortLib/BaseSortLib.inf SOURCES BaseSortLib.cpp)
edk2_library(BaseIoLibIntrinsic INF StandIns/MdePkg/Library/BaseIoLibIntrinsic/BaseIoLibIntrinsic.inf SOURCES IoLib.cpp)
target_include_directories(BaseLib PRIVATE ${CXL_SEAM_INCLUDES})
target_include_directories(BaseIoLibIntrinsic PRIVATE ${CXL_SEAM_INCLUDES})
edk2_library(UefiMemoryAllocationLib INF StandIns/MdePkg/Library/UefiMemoryAllocationLib/UefiMemoryAllocationLib.inf
  SOURCES MemoryAllocationLib.cpp)
edk2_library(DxeHobLib INF StandIns/MdePkg/Library/DxeHobLib/DxeHobLib.inf SOURCES HobLib.cpp)
edk2_library(UefiLib INF StandIns/MdePkg/Library/UefiLib/UefiLib.inf SOURCES UefiLib.cpp)
edk2_library(UefiBootServicesTableLib INF StandIns/MdePkg/Library/UefiBootServicesTableLib/UefiBootServicesTableLib.inf
  SOURCES UefiBootServicesTableLib.cpp)
edk2_library(UefiRuntimeServicesTableLib INF StandIns/MdePkg/Library/UefiRuntimeServicesTableLib/UefiRuntimeServicesTableLib.inf
  SOURCES UefiRuntimeServicesTableLib.cpp)
edk2_library(DxeServicesTableLib INF StandIns/MdePkg/Library/DxeServicesTableLib/DxeServicesTableLib.inf
  SOURCES DxeServicesTableLib.cpp)
edk2_library(UefiDriverEntryPoint INF StandIns/MdePkg/Library/UefiDriverEntryPoint/UefiDriverEntryPoint.inf
  SOURCES DriverEntryPoint.cpp)
edk2_library(DxeAcpiTimerLib INF CxlPlatformPkg/Library/BoundedAcpiTimerLib/DxeBoundedAcpiTimerLib.inf SOURCES DxeBoundedAcpiTimerLib.cpp)
edk2_library(BaseDebugLibSerialPort INF CxlPlatformPkg/Library/BaseDebugLibSerialPort/BaseDebugLibSerialPort.inf
  SOURCES DebugLib.cpp DebugLibConstructor.cpp)
edk2_library(DebugSinkLib INF CxlPlatformPkg/Library/DebugSinkLib/DebugSinkLib.inf SOURCES DebugSinkLib.cpp)
edk2_library(PlatformFatalHaltLib INF CxlPlatformPkg/Library/PlatformFatalHaltLib/PlatformFatalHaltLib.inf SOURCES PlatformFatalHaltLib.cpp)
edk2_library(PrintErrorLevelLib INF CxlPlatformPkg/Library/PrintErrorLevelLib/PrintErrorLevelLib.inf SOURCES PrintErrorLevelLib.cpp)
edk2_library(DualUartSerialPortLib INF CxlPlatformPkg/Library/DualUartSerialPortLib/DualUartSerialPortLib.inf
  SOURCES DualUartSerialPortLib.cpp PciUartPath.cpp SuperIoUart.cpp)
edk2_library(BasePciExpressMultiSegLib INF CxlPlatformPkg/Library/BasePciExpressMultiSegLib/BasePciExpressMultiSegLib.inf
  SOURCES PciExpressLib.cpp PciLib.cpp)
edk2_library(SystemInfoLibDxe INF CxlPlatformPkg/Library/SystemInfoLib/SystemInfoLibDxe.inf SOURCES SystemInfoLibDxe.cpp)
edk2_library(SysHostPointerLibGlobalVariable INF CxlPlatformPkg/Library/SysHostPointerLib/SysHostPointerLibGlobalVariable.inf
  SOURCES SysHostPointerLibGlobalVariable.cpp)
edk2_library(LnkHostDataLibDxe INF LnkPkg/Library/LnkHostDataLib/LnkHostDataLibDxe.inf SOURCES LnkHostDataLibDxe.cpp)
# Not in the image: the CEDT builder the protocol's consumers link.
edk2_library(CedtBuilderLib INF CxlPlatformPkg/Library/CedtBuilderLib/CedtBuilderLib.inf SOURCES CedtBuilder.cpp CedtReader.cpp)
# The replacement of the firmware's CEDT with it, which the table builder
# driver and the consumer application share; each links a MemoryAllocationLib
# of its own (the driver EDK II's, the application one over its pool).
edk2_library(CedtReplaceLib INF CxlPlatformPkg/Library/CedtReplaceLib/CedtReplaceLib.inf SOURCES CedtReplace.cpp AcpiTableWalk.cpp)
if(NOT CXL_FIRMWARE_BUILD)
  target_link_libraries(CedtBuilderLib PUBLIC BaseLib BaseMemoryLib)
  target_link_libraries(CedtReplaceLib PUBLIC CedtBuilderLib BaseLib BaseMemoryLib)
endif()
# Not in the image: the CEDT HOB's producers (the platform's PEIM, the harness) link it.
edk2_library(CxlCedtHobWindowLib INF CxlPlatformPkg/Library/CxlCedtHobWindowLib/CxlCedtHobWindowLib.inf
  SOURCES CxlCedtHobWindowLib.cpp)

# The CEDT table builder driver: a module of its own, not in the image above.
edk2_library(CxlCedtTableDriver INF CxlPlatformPkg/Universal/Dxe/CxlCedtTable/CxlCedtTable.inf
  SOURCES CxlCedtTable.cpp GENERATED StandIns/AutoGen/CxlCedtTable/AutoGenGuid.cpp)

# The driver module. AutoGenPcd.cpp is its own target so that a host test
# can link the module under other build-time settings.
edk2_library(CxlPlatformDeviceDriver INF CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf
  SOURCES CxlPlatformDevice.cpp CxlPlatformCfmws.cpp CxlPlatformQtg.cpp
  GENERATED StandIns/AutoGen/CxlPlatformDevice/AutoGen.cpp StandIns/AutoGen/CxlPlatformDevice/AutoGenGuid.cpp)
edk2_library(CxlPlatformDevicePcd INF CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf
  GENERATED StandIns/AutoGen/CxlPlatformDevice/AutoGenPcd.cpp)

# Every library instance the image links, in no particular order (the
# constructor order is fixed by AutoGen.cpp, not by link order).
set(CXL_MODULE_LIBRARIES
  CxlPlatformDeviceDriver
  UefiDriverEntryPoint BaseLib BaseMemoryLib BasePrintLib BaseSortLib BaseIoLibIntrinsic
  UefiMemoryAllocationLib DxeHobLib UefiLib UefiBootServicesTableLib UefiRuntimeServicesTableLib
  DxeServicesTableLib DxeAcpiTimerLib BaseDebugLibSerialPort DebugSinkLib PlatformFatalHaltLib
  PrintErrorLevelLib DualUartSerialPortLib BasePciExpressMultiSegLib
  SystemInfoLibDxe SysHostPointerLibGlobalVariable LnkHostDataLibDxe)
