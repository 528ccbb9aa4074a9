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

# Collects the source files of one folder into a library: static by default,
# so that the shared deliverables can be assembled from them. SHARED is for a
# platform layer that keeps process-wide state (the logger, the thread message
# layer, the monitor list): like the operating-system facility it replaces, a
# process must have exactly one of it, however many of our libraries link it.
function(ombrix_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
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
