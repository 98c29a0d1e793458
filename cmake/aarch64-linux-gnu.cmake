# Cross build for 64-bit ARM Linux (Debian 12 arm64, Raspberry Pi OS) with Debian's cross compiler,
# against the arm64 libraries unpacked by scripts/build-arm64-sysroot into VANTREL_ARM64_SYSROOT.
# Programs the build runs (the sine table's generator) run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TRIPLE}-g++)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTREL_ARM64_SYSROOT)
if(NOT VANTREL_ARM64_SYSROOT OR NOT EXISTS ${VANTREL_ARM64_SYSROOT}/.done)
  message(FATAL_ERROR "VANTREL_ARM64_SYSROOT must name the folder scripts/build-arm64-sysroot prints")
endif()
set(R ${VANTREL_ARM64_SYSROOT})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${R})

# The sysroot's headers come after the cross compiler's own C library's, or the two mix.
set(CMAKE_C_FLAGS_INIT "-idirafter ${R}/usr/include/${TRIPLE} -idirafter ${R}/usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter ${R}/usr/include/${TRIPLE} -idirafter ${R}/usr/include")
set(link "-Wl,-rpath-link,${R}/lib/${TRIPLE}:${R}/usr/lib/${TRIPLE}:${R}/usr/lib/${TRIPLE}/pulseaudio")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link} -L${R}/lib/${TRIPLE} -L${R}/usr/lib/${TRIPLE}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link}")
set(CMAKE_SKIP_BUILD_RPATH ON)

# pkg-config reads the sysroot's .pc files and leaves its system include folders out.
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "" FORCE)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${R})
set(ENV{PKG_CONFIG_LIBDIR} ${R}/usr/lib/${TRIPLE}/pkgconfig:${R}/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSTEM_INCLUDE_PATH}
  /usr/include:/usr/include/${TRIPLE}:${R}/usr/include:${R}/usr/include/${TRIPLE})
set(ENV{PKG_CONFIG_SYSTEM_LIBRARY_PATH} /lib/${TRIPLE}:/usr/lib/${TRIPLE})

set(CMAKE_FIND_ROOT_PATH ${R})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
