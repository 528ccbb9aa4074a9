# Xlib defines Status, Success, None, Bool, True, False and more as macros. The
# X11 layers include it after our own headers, but nothing stops a later
# include order from putting it first; this check compiles every header of the
# system with the X11 headers in front of it, one translation unit per header,
# so that a name a macro would break fails the build. Headers are found by a
# glob: folders and headers added later are covered without editing this file.
# The units are only checked (-fsyntax-only): no code is made for them.

# Every target defined at or below dir whose type matches the regular
# expression.
function(ombrix_targets_below dir types out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "${types}")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    ombrix_targets_below(${subdir} "${types}" sub)
    list(APPEND found ${sub})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(ombrix_add_header_check)
  find_package(X11 REQUIRED)

  # The system's folders: every top-level folder with a build file, apart from
  # the tests and the benchmarks.
  file(GLOB entries LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*)
  set(headers "")
  set(libraries "")
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt AND NOT name MATCHES "^(tests|bench)$")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${entry}/*.h)
      list(APPEND headers ${found})
      ombrix_targets_below(${entry} "^(STATIC|SHARED|OBJECT|INTERFACE)_LIBRARY$" found_libraries)
      list(APPEND libraries ${found_libraries})
    endif()
  endforeach()
  list(SORT headers)

  set(dir ${PROJECT_BINARY_DIR}/header_check)
  set(sources "")
  foreach(header ${headers})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header})
    string(REPLACE "/" "_" flat ${relative})
    set(source ${dir}/${flat}.cpp)
    set(text "#include <X11/Xlib.h>\n#include <X11/Xutil.h>\n#include <X11/Xatom.h>\n\n#include \"${header}\"\n")
    # Written only when it changes, so that a new configure rebuilds nothing.
    if(EXISTS ${source})
      file(READ ${source} old)
    else()
      set(old "")
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()

  add_library(ombrix_header_check OBJECT ${sources})
  target_include_directories(ombrix_header_check PRIVATE ${X11_INCLUDE_DIR})
  # Only for their include folders and definitions: nothing is linked.
  target_link_libraries(ombrix_header_check PRIVATE ${libraries})
  # Nothing is linked, so nothing need be built first but the headers that
  # are made at build time: a build of a few targets with the check (as CI's
  # ThreadSanitizer build) does not build every library for it.
  set_property(TARGET ombrix_header_check PROPERTY OPTIMIZE_DEPENDENCIES ON)
  # Each unit's own compile command, syntax only; the empty object it leaves
  # keeps the unit up to date for the build tool.
  set_property(TARGET ombrix_header_check PROPERTY RULE_LAUNCH_COMPILE
    "/bin/sh ${PROJECT_SOURCE_DIR}/cmake/OmbrixSyntaxOnly.sh")
endfunction()
