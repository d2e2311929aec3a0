# Warning sets, as interface targets linked PRIVATE by each target:
#   orvane_warnings         -Wall -Wextra -Wpedantic, for every target
#   orvane_strict_warnings  adds -Wshadow -Wconversion, for the product's code: the core, the
#                           reader, the plug-in, the renderer, the generator and the programs
# ORVANE_WERROR turns every warning into an error (the CI presets set it).
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(ORVANE_WERROR)
  target_compile_options(orvane_warnings INTERFACE -Werror)
endif()

add_library(orvane_strict_warnings INTERFACE)
target_link_libraries(orvane_strict_warnings INTERFACE orvane_warnings)
target_compile_options(orvane_strict_warnings INTERFACE -Wshadow -Wconversion)
