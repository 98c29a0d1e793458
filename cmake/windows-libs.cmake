# The Windows build's third-party libraries: static SDL2, libopenmpt, zlib and libpng from
# scripts/build-windows-deps, under the names the Linux build's pkg-config targets have, so the rest
# of the build links them the same way. The C and C++ runtimes and winpthreads are linked in too:
# each program then needs only the DLLs every Windows has.
if(NOT VANTREL_WINDOWS_PREFIX OR NOT EXISTS ${VANTREL_WINDOWS_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "VANTREL_WINDOWS_PREFIX must name the folder scripts/build-windows-deps prints")
endif()
set(P ${VANTREL_WINDOWS_PREFIX})

add_link_options(-static -static-libgcc -static-libstdc++)

# What SDL's own static link asks for (its sdl2.pc, Libs.private).
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL2 INTERFACE ${P}/include/SDL2)
# Our programs have a plain main: SDL must not rename it to SDL_main.
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${P}/lib/libSDL2.a
  m kernel32 user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32 dinput8)

add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_include_directories(PkgConfig::OPENMPT INTERFACE ${P}/include)
target_link_libraries(PkgConfig::OPENMPT INTERFACE ${P}/lib/libopenmpt.a ole32 rpcrt4)

add_library(PkgConfig::ZLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::ZLIB INTERFACE ${P}/include)
target_link_libraries(PkgConfig::ZLIB INTERFACE ${P}/lib/libz.a)

add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::PNG INTERFACE ${P}/include)
# zlib named again after libpng: the link resolves left to right.
target_link_libraries(PkgConfig::PNG INTERFACE ${P}/lib/libpng16.a ${P}/lib/libz.a)
include(${CMAKE_SOURCE_DIR}/cmake/deflate-source.cmake)
