add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(OMBRIX_WERROR)
  add_compile_options(-Werror)
endif()

if(OMBRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(OMBRIX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(OMBRIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "OMBRIX_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every symbol a shared library needs is in it or in what it links, except
# where a sanitizer's runtime comes with the program alone: ThreadSanitizer's,
# and clang's sanitizers' (gcc links its address sanitizer's runtime into
# shared libraries too). Shared libraries link with these options.
set(OMBRIX_SHARED_LINK_OPTIONS -Wl,--no-undefined)
if(OMBRIX_TSAN OR OMBRIX_FUZZ OR (OMBRIX_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  set(OMBRIX_SHARED_LINK_OPTIONS "")
endif()

# Collects the source files of one folder into a library. Static is for a
# library that only programs, or a single shared library, link: a static
# library linked into two objects one process loads would give it two copies
# of that code and its state (tests/link checks every program). SHARED is for
# a platform layer that keeps process-wide state (the logger, the thread
# message layer, the monitor list), or that several of our shared libraries
# use: like the operating-system facility it replaces, a process must have
# exactly one of it, however many of our libraries link it.
#
# IN <shared library> makes the folder a part of that shared library, which is
# then its only copy: the objects are compiled once (<name>Objects) and go into
# the shared library alone, and <name> stands for the shared library, so that a
# program or another library that links <name> loads the one copy instead of
# holding a second one, with static state of its own. The shared library is
# made by ombrix_add_shared_of_parts once its parts are added.
function(ombrix_add_library name)
  cmake_parse_arguments(ARG "SHARED" "IN" "SOURCES;LIBS" ${ARGN})
  if(ARG_IN)
    add_library(${name}Objects OBJECT ${ARG_SOURCES})
    set_property(TARGET ${name}Objects PROPERTY OMBRIX_PART_LIBS ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY OMBRIX_PARTS_OF_${ARG_IN} ${name})
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_IN})
    return()
  endif()
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Makes the shared library of the parts added with ombrix_add_library(... IN
# <name>): their objects, and what they link, which its users then link too.
# A part takes from another part of it only its usage (include folders,
# options, what it links): the objects are the shared library's.
function(ombrix_add_shared_of_parts name)
  get_property(parts GLOBAL PROPERTY OMBRIX_PARTS_OF_${name})
  if(NOT parts)
    message(FATAL_ERROR "${name}: no part was added before it")
  endif()
  add_library(${name} SHARED)
  foreach(part ${parts})
    get_property(libs TARGET ${part}Objects PROPERTY OMBRIX_PART_LIBS)
    set(usage "")
    foreach(lib ${libs})
      if(lib IN_LIST parts)
        list(APPEND usage ${lib}Objects)
      else()
        list(APPEND usage ${lib})
      endif()
    endforeach()
    target_link_libraries(${part}Objects PUBLIC ${usage})
    target_link_libraries(${name} PUBLIC ${part}Objects)
  endforeach()
  target_link_options(${name} PRIVATE ${OMBRIX_SHARED_LINK_OPTIONS})
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, so that parallel
# work on different folders never edits the same build file.
function(ombrix_add_subdirectories)
  file(GLOB _entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _entries)
  foreach(entry ${_entries})
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      get_filename_component(name ${entry} NAME)
      add_subdirectory(${name})
    endif()
  endforeach()
endfunction()
