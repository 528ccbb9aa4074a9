# Every program and shared library the build makes, listed in
# <build>/linked_files.txt for the test that checks that none of them, with
# what it loads, holds one of our definitions twice (tests/link/). Included at
# the end of the top CMakeLists.txt, once every target exists.

function(_ombrix_collect_linked dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    # The check's own fixture holds two copies on purpose.
    get_target_property(fixture ${target} OMBRIX_LINK_FIXTURE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT fixture)
      list(APPEND found "$<TARGET_FILE:${target}>")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _ombrix_collect_linked(${subdir} sub)
    list(APPEND found ${sub})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

_ombrix_collect_linked(${PROJECT_SOURCE_DIR} OMBRIX_LINKED_FILES)
list(JOIN OMBRIX_LINKED_FILES "\n" OMBRIX_LINKED_FILES)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/linked_files.txt CONTENT "${OMBRIX_LINKED_FILES}\n")
