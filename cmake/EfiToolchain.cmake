# Toolchain for the firmware image: clang++ emitting PE/COFF for the
# Microsoft x64 ABI (the UEFI calling convention), linked by lld-link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# CMake sets no dependency-file flags for a Generic system: without them an
# edited header rebuilds nothing that includes it.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CXL_FIRMWARE_BUILD ON CACHE BOOL "Build the firmware image" FORCE)

set(CMAKE_CXX_FLAGS_INIT
  "--target=x86_64-unknown-windows -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -mno-red-zone -mno-stack-arg-probe -fshort-wchar -ffunction-sections -fdata-sections -fno-stack-protector")
# Size first: the image lives in flash and its operations are short. Link-time
# optimisation sees the build-time settings (AutoGenPcd.cpp) as the constants
# they are, so code for configurations this image does not have is dropped.
set(CMAKE_CXX_FLAGS_RELEASE_INIT "-Oz -flto")

find_program(CXL_LLD_LINK lld-link REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE "${CXL_LLD_LINK} <LINK_FLAGS> <OBJECTS> /out:<TARGET>")
