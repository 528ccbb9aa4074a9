# cmake -DROOT=<repository> -P OmbrixCheckLayers.cmake
# Every quoted include of the repository's sources that names one of its files
# names it by its path from the top (`#include "platform/base/OmbrixText.h"`),
# the one include root of the build: a bare name, or a path from the including
# file's folder, is refused with the path to write instead. A header made at
# build time from a template (`X.h.in`) counts as the template's path; includes
# that name no file of the repository (system and outside libraries) are not
# checked. In the system's folders (all but OMBRIX_LAYER_FREE_FOLDERS) an
# include must also come from the including file's own layer or one below it
# (cmake/OmbrixLayers.cmake). The README's list of the layers must name them in
# the same order. Runs at configure time and as a test.
include(${CMAKE_CURRENT_LIST_DIR}/OmbrixLayers.cmake)

# The layer of a path from the top: the longest layer folder it lies in.
function(_ombrix_layer_of path out_layer out_rank)
  set(best "")
  set(best_rank -1)
  set(rank 0)
  foreach(layer ${OMBRIX_LAYERS})
    string(LENGTH "${layer}" length)
    string(LENGTH "${best}" best_length)
    string(FIND "${path}" "${layer}/" at)
    if(at EQUAL 0 AND length GREATER best_length)
      set(best ${layer})
      set(best_rank ${rank})
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out_layer} "${best}" PARENT_SCOPE)
  set(${out_rank} ${best_rank} PARENT_SCOPE)
endfunction()

# Every source of the repository; those of the free folders are held to the
# include root only, not to the layers.
file(GLOB entries RELATIVE ${ROOT} LIST_DIRECTORIES true ${ROOT}/*)
set(sources "")
foreach(entry ${entries})
  if(NOT IS_DIRECTORY ${ROOT}/${entry} OR entry MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${entry}/*.h ${ROOT}/${entry}/*.hpp ${ROOT}/${entry}/*.cpp
       ${ROOT}/${entry}/*.cc ${ROOT}/${entry}/*.h.in)
  list(APPEND sources ${found})
endforeach()
list(SORT sources)

# Headers by name, to say which path a bare name should have been; a
# template stands for the header made of it.
foreach(source ${sources})
  if(source MATCHES "\\.(h|hpp|h\\.in)$")
    string(REGEX REPLACE "\\.in$" "" header ${source})
    get_filename_component(name ${header} NAME)
    if(NOT DEFINED "_header_${name}")
      set("_header_${name}" ${header})
    endif()
  endif()
endforeach()

set(problems "")
set(checked 0)
set(used_exceptions "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" top_folder "${source}")
  list(FIND OMBRIX_LAYER_FREE_FOLDERS "${top_folder}" free)
  if(free EQUAL -1)
    _ombrix_layer_of(${source} layer rank)
    if(rank LESS 0)
      string(APPEND problems
        "  ${source}: its folder has no layer; add the folder to OMBRIX_LAYERS in cmake/OmbrixLayers.cmake, "
        "at its place from the bottom, and to the README's layout\n")
      continue()
    endif()
  endif()
  get_filename_component(dir ${source} DIRECTORY)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
    # As the compiler looks: beside the including file first, then the top.
    set(target "")
    set(beside "")
    if(EXISTS ${ROOT}/${dir}/${name} AND NOT IS_DIRECTORY ${ROOT}/${dir}/${name})
      get_filename_component(beside ${ROOT}/${dir}/${name} ABSOLUTE)
      file(RELATIVE_PATH beside ${ROOT} ${beside})
    endif()
    if(NOT beside STREQUAL "" AND NOT beside STREQUAL name)
      set(target ${beside})
    elseif((EXISTS ${ROOT}/${name} AND NOT IS_DIRECTORY ${ROOT}/${name}) OR EXISTS ${ROOT}/${name}.in)
      set(target ${name})
    else()
      get_filename_component(base ${name} NAME)
      if(DEFINED "_header_${base}")
        set(target ${_header_${base}})
      endif()
    endif()
    if(target STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(NOT target STREQUAL name)
      string(APPEND problems
        "  ${source}: #include \"${name}\" does not name the header from the top of the repository; "
        "write #include \"${target}\"\n")
    endif()
    if(NOT free EQUAL -1)
      continue()
    endif()
    _ombrix_layer_of(${target} target_layer target_rank)
    if(target_rank LESS 0)
      # A folder outside the system (the tests' helpers, say).
      set(target_layer "${target}")
      set(target_rank 1000000)
    endif()
    if(target_rank GREATER rank)
      list(FIND OMBRIX_LAYER_EXCEPTIONS "${source}|${target}" excepted)
      if(excepted GREATER -1)
        list(APPEND used_exceptions "${source}|${target}")
        continue()
      endif()
      string(APPEND problems
        "  ${source}: #include \"${name}\" (${target}): layer ${layer} may not include from ${target_layer}, "
        "which is higher\n")
    endif()
  endforeach()
endforeach()

foreach(exception ${OMBRIX_LAYER_EXCEPTIONS})
  list(FIND used_exceptions "${exception}" used)
  if(used EQUAL -1)
    message(STATUS "layer check: the exception ${exception} is no longer needed; "
                   "take it out of cmake/OmbrixLayers.cmake")
  endif()
endforeach()

# The README's list of the layers names them all, in the same order.
file(READ ${ROOT}/README.md readme)
string(FIND "${readme}" "### Layers" start)
if(start EQUAL -1)
  string(APPEND problems "  README.md: the layout section has no \"### Layers\" list\n")
else()
  string(SUBSTRING "${readme}" ${start} -1 section)
  string(SUBSTRING "${section}" 10 -1 section)
  string(FIND "${section}" "\n#" end)
  if(NOT end EQUAL -1)
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  string(REGEX MATCHALL "`[a-z0-9_/]+`" quoted "${section}")
  set(named "")
  foreach(name ${quoted})
    string(REGEX REPLACE "^`(.*[^/])/?`$" "\\1" name "${name}")
    list(FIND OMBRIX_LAYERS "${name}" known)
    list(FIND named "${name}" seen)
    if(known GREATER -1 AND seen EQUAL -1)
      list(APPEND named "${name}")
    endif()
  endforeach()
  if(NOT named STREQUAL OMBRIX_LAYERS)
    string(REPLACE ";" " < " readme_order "${named}")
    string(APPEND problems "  README.md: its list of the layers (### Layers) reads ${readme_order}; "
      "it must name every layer of cmake/OmbrixLayers.cmake, in the same order\n")
  endif()
endif()

if(problems)
  string(REPLACE ";" " < " order "${OMBRIX_LAYERS}")
  message(FATAL_ERROR "layer check: these go against the layers or the include root:\n${problems}"
    "Every include of a file of the repository names it from the top. A file includes only from its own layer and the layers below it. Move the code down, or "
    "hand it up through an interface of the lower layer. The layers, from the bottom (cmake/OmbrixLayers.cmake): "
    "${order}")
endif()
list(LENGTH sources count)
message(STATUS "layer check: ${checked} includes of ${count} files named from the top and going only downward")
