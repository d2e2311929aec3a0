# orvane_require(<package> DEBIAN <debian-package> [CONFIG] [VERSION <v>] [TARGET <t>])
#
# find_package() for a dependency the build cannot do without. When it is
# missing, configuring stops with the Debian package to install, instead of
# CMake's generic "could not find a package configuration file".
# scripts/install-packages installs every package named here.
function(orvane_require package)
  cmake_parse_arguments(ARG "CONFIG" "DEBIAN;VERSION;TARGET" "" ${ARGN})
  if(NOT ARG_DEBIAN)
    message(FATAL_ERROR "orvane_require(${package}): DEBIAN <package> is required")
  endif()
  set(mode)
  if(ARG_CONFIG)
    set(mode CONFIG)
  endif()
  find_package(${package} ${ARG_VERSION} ${mode} QUIET)
  set(found ${${package}_FOUND})
  if(found AND ARG_TARGET AND NOT TARGET ${ARG_TARGET})
    set(found FALSE)
  endif()
  if(NOT found)
    set(version_text "")
    if(ARG_VERSION)
      set(version_text " ${ARG_VERSION} or newer")
    endif()
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(where STREQUAL "")
      set(where .)
    endif()
    message(FATAL_ERROR
      "${package}${version_text} was not found; it is needed by ${where}/.\n"
      "On Debian install it with:  apt-get install ${ARG_DEBIAN}\n"
      "(or run scripts/install-packages, which installs every package the build needs)")
  endif()
  # find_package() called in a function only defines its variables here.
  set(${package}_FOUND TRUE PARENT_SCOPE)
  set(${package}_VERSION "${${package}_VERSION}" PARENT_SCOPE)
endfunction()

# orvane_check_bool(<variable>...): stops at a cache value that is not a
# CMake boolean (ON/OFF, TRUE/FALSE, 1/0, YES/NO), so that a misspelt
# -DORVANE_BUILD_BENCH=of does not silently mean OFF.
function(orvane_check_bool)
  foreach(variable IN LISTS ARGN)
    string(TOUPPER "${${variable}}" value)
    if(NOT value MATCHES "^(ON|OFF|TRUE|FALSE|YES|NO|Y|N|1|0)$")
      message(FATAL_ERROR "${variable} must be ON or OFF, not '${${variable}}'")
    endif()
  endforeach()
endfunction()

# orvane_require_library(<target> NAMES <library names>... HEADER <header>
#                        DEBIAN <debian-package>)
#
# For a library that ships no CMake package: finds the library and the folder
# of its header, and makes them the imported target <target> (for example
# orvane_require_library(ISAL::isal NAMES isal HEADER isa-l/igzip_lib.h
# DEBIAN libisal-dev)). Stops with the Debian package to install when missing.
function(orvane_require_library target)
  cmake_parse_arguments(ARG "" "HEADER;DEBIAN" "NAMES" ${ARGN})
  if(NOT ARG_NAMES OR NOT ARG_HEADER OR NOT ARG_DEBIAN)
    message(FATAL_ERROR "orvane_require_library(${target}): NAMES, HEADER and DEBIAN are required")
  endif()
  if(TARGET ${target})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${target}" id)
  find_library(ORVANE_${id}_LIBRARY NAMES ${ARG_NAMES})
  find_path(ORVANE_${id}_INCLUDE_DIR NAMES ${ARG_HEADER})
  if(NOT ORVANE_${id}_LIBRARY OR NOT ORVANE_${id}_INCLUDE_DIR)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(where STREQUAL "")
      set(where .)
    endif()
    message(FATAL_ERROR
      "the library ${ARG_NAMES} (header ${ARG_HEADER}) was not found; it is needed by ${where}/.\n"
      "On Debian install it with:  apt-get install ${ARG_DEBIAN}\n"
      "(or run scripts/install-packages, which installs every package the build needs)")
  endif()
  add_library(${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${ORVANE_${id}_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_${id}_INCLUDE_DIR}")
endfunction()
