# OpenImageIO, for the tool and the tests that decode photographs. Debian's CMake
# package names an OpenCV include folder that only exists when OpenCV's headers are
# installed; nothing here uses OpenCV, so that folder is dropped from the target.
find_package(OpenImageIO CONFIG REQUIRED)
foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
  get_target_property(directories OpenImageIO::OpenImageIO ${property})
  if(directories)
    list(FILTER directories EXCLUDE REGEX "opencv")
    set_target_properties(OpenImageIO::OpenImageIO PROPERTIES ${property} "${directories}")
  endif()
endforeach()
