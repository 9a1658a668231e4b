# The macOS package of the plug-in: Morvane.plugin, the bundle After Effects and
# Premiere Pro load, with Contents/MacOS/Morvane, Contents/Info.plist,
# Contents/PkgInfo and Contents/Resources/Morvane.rsrc, which Rez compiles from
# Morvane.r.in with the property templates of the After Effects SDK (its Resources
# folder, next to the Headers folder that MORVANE_AE_SDK_HEADERS names).
set(MORVANE_AE_SDK_RESOURCES "" CACHE PATH "Resources folder of the After Effects SDK (AE_General.r); empty: next to its Headers")

set(morvane_rez_search ${MORVANE_AE_SDK_RESOURCES})
foreach(folder IN LISTS MORVANE_AE_SDK_HEADERS)
  list(APPEND morvane_rez_search ${folder}/../Resources)
endforeach()
find_file(MORVANE_AE_GENERAL_R AE_General.r PATHS ${morvane_rez_search} NO_DEFAULT_PATH)
if(NOT MORVANE_AE_GENERAL_R)
  message(FATAL_ERROR "The macOS bundle needs the SDK's AE_General.r: set MORVANE_AE_SDK_HEADERS (or MORVANE_AE_SDK_RESOURCES)")
endif()
get_filename_component(morvane_rez_templates ${MORVANE_AE_GENERAL_R} DIRECTORY)
find_program(MORVANE_REZ Rez HINTS /usr/bin /Library/Developer/CommandLineTools/usr/bin REQUIRED)

set(morvane_rsrc ${CMAKE_CURRENT_BINARY_DIR}/Morvane.rsrc)
set(morvane_rez_includes -i ${morvane_rez_templates})
foreach(folder IN LISTS MORVANE_AE_SDK_HEADERS)
  list(APPEND morvane_rez_includes -i ${folder})
endforeach()
# The architectures of the bundle: those asked for, or the build machine's own.
set(morvane_bundle_architectures ${CMAKE_OSX_ARCHITECTURES})
if(NOT morvane_bundle_architectures)
  set(morvane_bundle_architectures ${CMAKE_SYSTEM_PROCESSOR})
endif()
message(STATUS "Morvane.plugin: ${morvane_bundle_architectures}, macOS ${CMAKE_OSX_DEPLOYMENT_TARGET} or later")
include(${CMAKE_CURRENT_LIST_DIR}/pipl.cmake)
set(morvane_pipl_source ${CMAKE_CURRENT_BINARY_DIR}/Morvane.r)
morvane_write_pipl("${morvane_bundle_architectures}" ${morvane_pipl_source})
set(morvane_rez_architectures "")
foreach(architecture IN LISTS morvane_bundle_architectures)
  list(APPEND morvane_rez_architectures -arch ${architecture})
endforeach()
add_custom_command(OUTPUT ${morvane_rsrc}
  COMMAND ${MORVANE_REZ} -o ${morvane_rsrc} -useDF -script Roman -d AE_OS_MAC -d MAC_ENV
          ${morvane_rez_architectures} ${morvane_rez_includes} ${morvane_pipl_source}
  DEPENDS ${morvane_pipl_source}
  COMMENT "Compiling the PiPL of Morvane"
  VERBATIM)
target_sources(morvane_plugin PRIVATE ${morvane_rsrc})
set_source_files_properties(${morvane_rsrc} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

set_target_properties(morvane_plugin PROPERTIES
  BUNDLE TRUE
  BUNDLE_EXTENSION plugin
  MACOSX_BUNDLE_INFO_PLIST ${CMAKE_SOURCE_DIR}/macos/Info.plist.in
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
add_custom_command(TARGET morvane_plugin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/macos/PkgInfo $<TARGET_BUNDLE_CONTENT_DIR:morvane_plugin>/PkgInfo
  VERBATIM)
