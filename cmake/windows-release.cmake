# The Windows release: the four programs (stripped of their debugging information), the data set
# and a README for Windows users in vantrel-win64/, and that folder as vantrel-win64.zip.
set(RELEASE_NAME vantrel-win64)
set(RELEASE_DIR ${CMAKE_BINARY_DIR}/${RELEASE_NAME})
set(RELEASE_ZIP ${CMAKE_BINARY_DIR}/${RELEASE_NAME}.zip)
set(RELEASE_PROGRAMS demo_window demo_fullscreen demo_render datpack)

# Windows' own editor wants CR LF line ends.
configure_file(${CMAKE_SOURCE_DIR}/release/windows/README.txt ${CMAKE_BINARY_DIR}/generated/README.txt
  @ONLY NEWLINE_STYLE CRLF)

set(strip_programs)
foreach(program ${RELEASE_PROGRAMS})
  list(APPEND strip_programs COMMAND ${CMAKE_STRIP} -o ${RELEASE_DIR}/${program}.exe
    $<TARGET_FILE:${program}>)
endforeach()

add_custom_command(
  OUTPUT ${RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RELEASE_DIR} ${RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RELEASE_DIR}
  ${strip_programs}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/VANTREL.DAT ${CMAKE_BINARY_DIR}/VANTREL.KEY
    ${CMAKE_BINARY_DIR}/generated/README.txt ${RELEASE_DIR}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} zip -q -X -r ${RELEASE_NAME}.zip ${RELEASE_NAME}
  DEPENDS ${RELEASE_PROGRAMS} dataset keyframes ${CMAKE_BINARY_DIR}/VANTREL.DAT ${CMAKE_BINARY_DIR}/VANTREL.KEY
    ${CMAKE_BINARY_DIR}/generated/README.txt
  COMMENT "Packing ${RELEASE_NAME}.zip"
  VERBATIM)
add_custom_target(release ALL DEPENDS ${RELEASE_ZIP})
