# orvane_add_plugin(<target> SOURCES <files>... [LIBS <targets>...]
#                   [OUTPUT_DIRECTORY <dir>] [INSTALL [COMPONENT <component>]])
#
# A plug-in module the framework's loader can open: a shared module linked
# against orvane::core, with no undefined symbols, exporting nothing (it
# registers its factory from a static object when it is loaded).
# INSTALL puts it in the plug-in folder of the install prefix, next to the
# bundled ones, where orvane-import looks by default, in the install component
# COMPONENT (default: CMake's default component).
function(orvane_add_plugin target)
  cmake_parse_arguments(ARG "INSTALL" "OUTPUT_DIRECTORY;COMPONENT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "orvane_add_plugin(${target}): SOURCES is required")
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE orvane::core orvane::headers ${ARG_LIBS})
  target_compile_features(${target} PRIVATE cxx_std_17)
  # Every symbol named at link time, except in the fuzz build: clang links its
  # sanitizers' runtimes into executables only.
  if(NOT ORVANE_BUILD_FUZZ)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    # The core library is two folders up: <prefix>/lib/orvane/plugins -> <prefix>/lib.
    INSTALL_RPATH "$ORIGIN/../..")
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  if(ARG_INSTALL)
    if(NOT DEFINED ORVANE_INSTALL_PLUGINDIR)
      set(ORVANE_INSTALL_PLUGINDIR lib/orvane/plugins)
    endif()
    set(component)
    if(ARG_COMPONENT)
      set(component COMPONENT ${ARG_COMPONENT})
    endif()
    install(TARGETS ${target} LIBRARY DESTINATION ${ORVANE_INSTALL_PLUGINDIR} ${component})
  endif()
endfunction()
