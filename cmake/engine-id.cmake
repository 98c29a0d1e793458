# Writes OUT: the engine's identity, a hash of its sources. A keyframe store holds the identity of
# the build that made it and is trusted only by builds of the same sources, whatever the platform.
# Run as cmake -DSOURCE_DIR=... -DOUT=... -P engine-id.cmake.
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/core/*.cpp ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/scenes/*.cpp ${SOURCE_DIR}/scenes/*.h
  ${SOURCE_DIR}/endseq/*.cpp ${SOURCE_DIR}/endseq/*.h ${SOURCE_DIR}/script/*.cpp ${SOURCE_DIR}/script/*.h)
file(GLOB resources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/resources/*.cpp ${SOURCE_DIR}/resources/*.h)
list(APPEND files ${resources})
list(SORT files)
set(all "")
foreach(f ${files})
  file(SHA256 ${SOURCE_DIR}/${f} h)
  string(APPEND all "${f} ${h}\n")
endforeach()
string(SHA256 id "${all}")
string(SUBSTRING ${id} 0 16 id)
file(WRITE ${OUT}.tmp "// Made by the build from the engine's sources.\n#pragma once\n#include <cstdint>\nstatic const uint64_t EngineIdentity = 0x${id}ull;\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
