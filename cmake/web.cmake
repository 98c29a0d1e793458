# The web tree: the page (index.html, page.js, vantrel.js, vantrel.wasm, VANTREL.DAT) in the
# build directory, a static site; and demo_render for node in node/, to compare frames with the
# native tree's. The data set comes from the native tree, which builds the builder.
set(VANTREL_DATA "" CACHE FILEPATH "The data set VANTREL.DAT the native tree built")

# The browser's back-end: the live players' SDL audio and clock (the browser calls the mixer
# back between frames; SDL's clock reads the page's), and a presenter of the page's own.
vantrel_sources(WEB_SRC platform/web)
add_library(vantrel_web STATIC ${WEB_SRC})
target_link_libraries(vantrel_web PUBLIC vantrel_sdl_audio vantrel_base)

add_executable(demo_web apps/web/main.cpp)
vantrel_link(demo_web vantrel_web)
set_target_properties(demo_web PROPERTIES OUTPUT_NAME vantrel SUFFIX .js)
target_link_options(demo_web PRIVATE
  -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=createVantrel -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1 -sMINIFY_HTML=0 -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString
  # JavaScript helpers SDL's audio calls; their names start with $, which a shell would eat,
  # hence a file.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web-library-funcs.txt)

# The page's own files, and the data set beside them.
set(WEB_SITE_FILES)
foreach(name index.html page.js)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/apps/web/${name} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/apps/web/${name})
  list(APPEND WEB_SITE_FILES ${CMAKE_BINARY_DIR}/${name})
endforeach()
if(VANTREL_DATA)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/VANTREL.DAT
    COMMAND ${CMAKE_COMMAND} -E copy ${VANTREL_DATA} ${CMAKE_BINARY_DIR}/VANTREL.DAT
    DEPENDS ${VANTREL_DATA})
  list(APPEND WEB_SITE_FILES ${CMAKE_BINARY_DIR}/VANTREL.DAT)
  # The keyframes the native tree made beside its data set.
  get_filename_component(data_dir ${VANTREL_DATA} DIRECTORY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/VANTREL.KEY
    COMMAND ${CMAKE_COMMAND} -E copy ${data_dir}/VANTREL.KEY ${CMAKE_BINARY_DIR}/VANTREL.KEY
    DEPENDS ${data_dir}/VANTREL.KEY)
  list(APPEND WEB_SITE_FILES ${CMAKE_BINARY_DIR}/VANTREL.KEY)
endif()
add_custom_target(web_site ALL DEPENDS ${WEB_SITE_FILES})

# demo_render under node: the offline back-end unchanged, the host's files through node's. One
# file: the glue of this emscripten would fetch a separate .wasm, which node 20's fetch refuses
# for a path.
# Its frame queue and PNG frames have siblings of their own in apps/render/node/; video is the
# POSIX part's.
vantrel_sources(RENDER_NODE_SRC apps/render/node apps/render/posix)
add_executable(demo_render_node apps/demo_render.cpp apps/render/outputs.cpp apps/render/picture.cpp
  apps/render/crc32.cpp apps/render/frame_crc.cpp ${RENDER_NODE_SRC})
vantrel_link(demo_render_node vantrel_offline)
set_target_properties(demo_render_node PROPERTIES OUTPUT_NAME demo_render SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/node)
target_link_options(demo_render_node PRIVATE
  -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
