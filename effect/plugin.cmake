# The loadable plug-in: the three compilation units of the effect and the framework
# in one shared library. Its only export is the entry point EntryPointFunc, with C
# linkage; every other symbol, those of the framework's static libraries included,
# stays local to the library.
set(morvane_plugin_exports ${CMAKE_CURRENT_BINARY_DIR}/morvane_plugin_exports.map)
file(WRITE ${morvane_plugin_exports} "{\n  global:\n    EntryPointFunc;\n  local:\n    *;\n};\n")

# The version script is the library's only listed source; the code comes whole
# from the effect's units below. On macOS it is the bundle Morvane.plugin
# (macos/bundle.cmake); elsewhere a shared library that the standalone host and
# the tool load by path.
if(APPLE)
  add_library(morvane_plugin MODULE ${morvane_plugin_exports})
else()
  add_library(morvane_plugin SHARED ${morvane_plugin_exports})
endif()
set_target_properties(morvane_plugin PROPERTIES
  OUTPUT_NAME Morvane
  PREFIX ""
  LINKER_LANGUAGE CXX
  LINK_DEPENDS ${morvane_plugin_exports})
# Nothing inside the library calls the entry point, so its unit is taken whole.
target_link_libraries(morvane_plugin PRIVATE
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,morvane_ae>"
  morvane_kernel morvane_parameter morvane_after_effects morvane_base morvane_util)
# A missing symbol must fail the link rather than the host's load. Under a
# sanitizer its runtime comes with the host, so the check is left to the load.
if(APPLE)
  target_link_options(morvane_plugin PRIVATE "-Wl,-exported_symbol,_EntryPointFunc")
  include(${CMAKE_SOURCE_DIR}/macos/bundle.cmake)
else()
  target_link_options(morvane_plugin PRIVATE "-Wl,--version-script=${morvane_plugin_exports}")
  if(MORVANE_SANITIZER STREQUAL "none")
    target_link_options(morvane_plugin PRIVATE "-Wl,--no-undefined")
  endif()
endif()
