# SDL2 and libopenmpt for WebAssembly, from the prefix scripts/build-web-deps fills in the cache.
# They take the names pkg-config gives them in the native tree, so the targets read the same.
set(VANTREL_WEB_DEPS "" CACHE PATH "Prefix of SDL2 and libopenmpt built for WebAssembly")
if(NOT VANTREL_WEB_DEPS OR NOT EXISTS ${VANTREL_WEB_DEPS}/lib/libSDL2.a)
  message(FATAL_ERROR "VANTREL_WEB_DEPS must name the prefix printed by scripts/build-web-deps")
endif()

add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
# Always the SDL2 headers: emcc's own include path holds SDL1's.
target_include_directories(PkgConfig::SDL2 INTERFACE ${VANTREL_WEB_DEPS}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${VANTREL_WEB_DEPS}/lib/libSDL2.a)

add_library(PkgConfig::OPENMPT INTERFACE IMPORTED)
target_include_directories(PkgConfig::OPENMPT INTERFACE ${VANTREL_WEB_DEPS}/include)
# libopenmpt's C API catches its own C++ exceptions inside; the link must carry them.
target_link_libraries(PkgConfig::OPENMPT INTERFACE ${VANTREL_WEB_DEPS}/lib/libopenmpt.a)
target_link_options(PkgConfig::OPENMPT INTERFACE -fexceptions)

# One thread: the browser calls the audio back on the main thread between animation frames.
add_library(Threads::Threads INTERFACE IMPORTED)


# Build-time programs (the sine table's generator) run under node; emcmake's default adds a flag
# node 20 no longer knows.
find_program(VANTREL_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTREL_NODE})
include(${CMAKE_SOURCE_DIR}/cmake/deflate-source.cmake)
