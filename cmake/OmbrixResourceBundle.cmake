# ombrix_embed_resource_bundle(<target> NAME <name> FOLDER <folder>)
# Compiles the bundle folder (index.json and its assets) into <target>, which
# then reaches it through the function the generated source defines:
#   OMBRIX_DECLARE_EMBEDDED_BUNDLE(<name>)            (OmbrixResourceBundle.h)
#   CResourceBundle::LoadEmbedded(OmbrixEmbeddedBundle_<name>())
set(OMBRIX_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OmbrixEmbedBundle.cmake)

function(ombrix_embed_resource_bundle target)
  cmake_parse_arguments(ARG "" "NAME;FOLDER" "" ${ARGN})
  get_filename_component(folder ${ARG_FOLDER} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/OmbrixEmbeddedBundle_${ARG_NAME}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DNAME=${ARG_NAME} -DFOLDER=${folder} -DOUT=${out} -P ${OMBRIX_EMBED_SCRIPT}
    DEPENDS ${files} ${OMBRIX_EMBED_SCRIPT}
    COMMENT "Embedding the resource bundle ${ARG_NAME}"
    VERBATIM)
  # Byte tables: a precompiled header the target may use would cost more to
  # load than such a unit takes to compile.
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PUBLIC OmbrixPlatformResources)
endfunction()
