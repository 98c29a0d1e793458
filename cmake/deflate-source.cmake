# libdeflate for the cross builds (Windows, WebAssembly), compiled from the Debian source that
# scripts/fetch-sources unpacks (VANTREL_DEFLATE_SOURCE), under the name the native build's
# pkg-config target has. The keyframe store is packed with it.
set(VANTREL_DEFLATE_SOURCE "" CACHE PATH "libdeflate's Debian source, as scripts/fetch-sources unpacks it")
if(NOT VANTREL_DEFLATE_SOURCE OR NOT EXISTS ${VANTREL_DEFLATE_SOURCE}/libdeflate.h)
  message(FATAL_ERROR "VANTREL_DEFLATE_SOURCE must name libdeflate's source (scripts/fetch-sources)")
endif()
file(GLOB deflate_sources ${VANTREL_DEFLATE_SOURCE}/lib/*.c ${VANTREL_DEFLATE_SOURCE}/lib/x86/*.c
  ${VANTREL_DEFLATE_SOURCE}/lib/arm/*.c)
add_library(vantrel_deflate STATIC ${deflate_sources})
target_include_directories(vantrel_deflate PUBLIC ${VANTREL_DEFLATE_SOURCE})
target_compile_options(vantrel_deflate PRIVATE -O2 -w)
add_library(PkgConfig::DEFLATE ALIAS vantrel_deflate)
