# What an installed prefix holds besides the targets (which the subfolders
# install): the CMake package, the pkg-config file, the manual pages and the
# bash completion; and the Debian package made by `cpack -G DEB`.
include(CMakePackageConfigHelpers)

install(EXPORT OrvaneTargets NAMESPACE orvane:: DESTINATION ${ORVANE_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/OrvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake
  INSTALL_DESTINATION ${ORVANE_INSTALL_CMAKEDIR}
  PATH_VARS ORVANE_INSTALL_PLUGINDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
  VERSION ${ORVANE_FRAMEWORK_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake ${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
              cmake/OrvanePlugin.cmake
        DESTINATION ${ORVANE_INSTALL_CMAKEDIR})

configure_file(cmake/orvane.pc.in ${PROJECT_BINARY_DIR}/orvane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(ORVANE_BUILD_TOOLS)
  install(FILES man/orvane-import.1 man/orvane-gen-roads.1 man/orvane-render-dimacs.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completions/orvane-import
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

set(CPACK_PACKAGE_NAME orvane-dimacs)
set(CPACK_PACKAGE_VENDOR "The Orvane DIMACS import authors")
set(CPACK_PACKAGE_CONTACT "The Orvane DIMACS import authors <orvane-dimacs@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The run-time libraries (libpng, libstdc++...) are found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "orvane-import loads the DIMACS import plug-in and reads DIMACS shortest-path graph\n\
files (.gr, with .co coordinates) into a graph, with a summary, a dump, a JSON\n\
report and a PNG picture. Also the road-network generator, the renderer, the core\n\
library, the framework headers and the CMake and pkg-config files to build plug-ins.")
include(CPack)
