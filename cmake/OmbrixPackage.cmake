# How the system is installed, and the Debian package made of that.
#
# Every program finds its partners in its own folder (the broker its tray,
# the installer the service library, the tray its language bundles and
# picture), so all of them go into one folder under the prefix, with the
# shared libraries they link, and RUNPATHs that name only that folder
# ($ORIGIN): the install works wherever the folder lands, and carries no path
# of the build tree. bin/ gets links to the commands a user types.
#
#   cmake --install <build> --prefix <prefix>   # or DESTDIR=<staging>
#   cpack -G DEB                                 # in the build folder
#
# Included at the end of the top CMakeLists.txt, once every target exists.
include(GNUInstallDirs)

# The package's private folder: lib/ of the prefix, never a multiarch one.
set(OMBRIX_INSTALL_FOLDER lib/ombrix-student)

# The programs, and the library the installer loads by path.
set(OMBRIX_INSTALLED_PROGRAMS
  OmbrixStudent OmbrixSystemBrokerStudent OmbrixStudentService OmbrixServiceInstaller ombrix-reg ombrix-pipe)
set(OMBRIX_LOADED_LIBRARIES VaVevovir)
# The commands a user types, linked from bin/.
set(OMBRIX_LINKED_COMMANDS OmbrixStudent ombrix-reg ombrix-pipe)

# Every shared library of ours that the given targets link, followed through
# the static libraries between them; outside libraries (imported targets,
# plain names) are the system's.
function(ombrix_shared_libraries_of out)
  set(queue ${ARGN})
  set(seen "")
  set(shared "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(imported "${item}" IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type "${item}" TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND shared "${item}")
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(links "${item}" ${property})
      if(links)
        list(APPEND queue ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} "${shared}" PARENT_SCOPE)
endfunction()

ombrix_shared_libraries_of(OMBRIX_INSTALLED_LIBRARIES ${OMBRIX_INSTALLED_PROGRAMS} ${OMBRIX_LOADED_LIBRARIES})
list(REMOVE_ITEM OMBRIX_INSTALLED_LIBRARIES ${OMBRIX_LOADED_LIBRARIES})

set_target_properties(${OMBRIX_INSTALLED_PROGRAMS} ${OMBRIX_INSTALLED_LIBRARIES} ${OMBRIX_LOADED_LIBRARIES}
  PROPERTIES INSTALL_RPATH "$ORIGIN")
# What an install needs built, and no more: installing (and packaging) builds
# nothing of its own, so that a package is made without building the tests.
add_custom_target(ombrix_installed)
add_dependencies(ombrix_installed ${OMBRIX_INSTALLED_PROGRAMS} ${OMBRIX_LOADED_LIBRARIES})
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS ${OMBRIX_INSTALLED_PROGRAMS} ${OMBRIX_INSTALLED_LIBRARIES} ${OMBRIX_LOADED_LIBRARIES}
  RUNTIME DESTINATION ${OMBRIX_INSTALL_FOLDER}
  LIBRARY DESTINATION ${OMBRIX_INSTALL_FOLDER})

# The tray's language bundles and its picture (<program>.png, which the
# notifications show), as the build puts them beside it.
file(GLOB OMBRIX_LANGUAGE_BUNDLES LIST_DIRECTORIES true
  ${PROJECT_SOURCE_DIR}/student_app/resources/OmbrixStudentRes*)
install(DIRECTORY ${OMBRIX_LANGUAGE_BUNDLES} DESTINATION ${OMBRIX_INSTALL_FOLDER})
install(FILES $<TARGET_FILE_DIR:OmbrixStudent>/OmbrixStudent.png DESTINATION ${OMBRIX_INSTALL_FOLDER})

# Relative links, so that a staged install keeps them right.
file(RELATIVE_PATH OMBRIX_BIN_TO_FOLDER /${CMAKE_INSTALL_BINDIR} /${OMBRIX_INSTALL_FOLDER})
foreach(command ${OMBRIX_LINKED_COMMANDS})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${command}\")
    message(STATUS \"Installing: \${link}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${OMBRIX_BIN_TO_FOLDER}/${command}\" \"\${link}\" SYMBOLIC)")
endforeach()

# What Debian asks of every package: its copyright and changelog.
set(OMBRIX_PACKAGE_NAME ombrix-student)
set(OMBRIX_PACKAGE_MAINTAINER "Ombrix Student developers <ombrix-student@example.org>" CACHE STRING
  "The Maintainer field of the Debian package")
string(TIMESTAMP OMBRIX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP OMBRIX_PACKAGE_YEAR "%Y" UTC)
set(OMBRIX_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/package/doc)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${OMBRIX_PACKAGE_DOCS}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${PROJECT_BINARY_DIR}/package/changelog
  OUTPUT_FILE ${OMBRIX_PACKAGE_DOCS}/changelog.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package's changelog")
endif()
install(FILES ${OMBRIX_PACKAGE_DOCS}/copyright ${OMBRIX_PACKAGE_DOCS}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${OMBRIX_PACKAGE_NAME})

# The Debian package. Its dependencies are those of the shared libraries the
# programs link (dpkg-shlibdeps); its maintainer scripts install the service
# where systemd runs, and remove it (before an upgrade too, which installs it
# again afterwards); its postrm stands in for the one CPack would write,
# which runs ldconfig for libraries that are private to the package.
set(CPACK_PACKAGE_NAME ${OMBRIX_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Ombrix")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pupil side of the Ombrix classroom-management system")
set(CPACK_PACKAGE_DESCRIPTION
  "Ombrix Student finds the classrooms teachers announce on the local network,\n"
  "joins one, and carries out the teacher's commands: thumbnails and live view,\n"
  "the attention screen with input blocking, the teacher's demo, web filtering\n"
  "and web addresses. The package holds the tray program, the elevated broker,\n"
  "the service that starts a broker for each graphical session, and its\n"
  "installer.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OMBRIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${OMBRIX_INSTALL_FOLDER})
# Web addresses open through xdg-open; the web filter needs nft.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, nftables")
set(OMBRIX_PACKAGE_FOLDER ${CPACK_PACKAGING_INSTALL_PREFIX}/${OMBRIX_INSTALL_FOLDER})
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in ${PROJECT_BINARY_DIR}/package/${script} @ONLY)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
