# Every program and shared library the build makes, listed in
# <build>/linked_files.txt for the test that checks that none of them, with
# what it loads, holds one of our definitions twice (tests/link/). Included at
# the end of the top CMakeLists.txt, once every target exists.

ombrix_targets_below(${PROJECT_SOURCE_DIR} "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" linked)
set(OMBRIX_LINKED_FILES "")
foreach(target ${linked})
  # The check's own fixture holds two copies on purpose.
  get_target_property(fixture ${target} OMBRIX_LINK_FIXTURE)
  if(NOT fixture)
    list(APPEND OMBRIX_LINKED_FILES "$<TARGET_FILE:${target}>")
  endif()
endforeach()
list(JOIN OMBRIX_LINKED_FILES "\n" OMBRIX_LINKED_FILES)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/linked_files.txt CONTENT "${OMBRIX_LINKED_FILES}\n")
