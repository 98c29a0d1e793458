# Runs mkdata into a fresh DATA_DIR, packs every file it wrote into ARCHIVE with datpack
# (members go in sorted by path, so the archive does not depend on directory order); the
# same mkdata run draws the contact sheet SHEET.
file(REMOVE_RECURSE ${DATA_DIR})
file(MAKE_DIRECTORY ${DATA_DIR})
execute_process(COMMAND ${MKDATA} ${DATA_DIR} --contact-sheet ${SHEET} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "mkdata failed (${rc})")
endif()
file(GLOB_RECURSE members RELATIVE ${DATA_DIR} ${DATA_DIR}/*)
list(SORT members)
execute_process(COMMAND ${DATPACK} create -C ${DATA_DIR} ${ARCHIVE}.tmp ${members} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${ARCHIVE}.tmp)
  message(FATAL_ERROR "datpack failed (${rc})")
endif()
file(RENAME ${ARCHIVE}.tmp ${ARCHIVE})
