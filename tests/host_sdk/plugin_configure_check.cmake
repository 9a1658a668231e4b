# Configures the plug-in alone (no tool, tests or benchmarks) against a copy of
# host_sdk/ split as the hosts' SDKs lay their headers out: the After Effects SDK's
# Headers and Headers/SP, and the Premiere Pro SDK's Headers. The headers OMIT are
# left out. With OMIT empty the configure must succeed and look for no package
# beyond the threads library; otherwise it must fail, naming every omitted header
# and the folders searched.
# REZ_TEMPLATES, on a Mac, is the folder of the SDK's AE_General.r.
#   cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DCOMPILER=... [-DOMIT=a.h;b.h] [-DREZ_TEMPLATES=...] -P ...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(ae_headers ${WORK}/ae/Headers)
set(premiere_headers ${WORK}/premiere/Headers)
file(GLOB headers RELATIVE ${SOURCE}/host_sdk ${SOURCE}/host_sdk/*.h ${SOURCE}/host_sdk/SP/*.h)
foreach(header IN LISTS headers)
  get_filename_component(name ${header} NAME)
  if(name IN_LIST OMIT)
    continue()
  elseif(name MATCHES "^PrSDK(Types|AppInfoSuite|MALErrors)\\.h$")
    set(folder ${premiere_headers})
  elseif(header MATCHES "^SP/")
    set(folder ${ae_headers}/SP)
  else()
    set(folder ${ae_headers})
  endif()
  file(COPY ${SOURCE}/host_sdk/${header} DESTINATION ${folder})
endforeach()

set(folders ${ae_headers} ${ae_headers}/SP ${premiere_headers})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${COMPILER}
          -DMORVANE_BUILD_TOOL=OFF -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF
          "-DMORVANE_AE_SDK_HEADERS=${folders}" "-DMORVANE_AE_SDK_RESOURCES=${REZ_TEMPLATES}" --trace --trace-redirect=${WORK}/trace.txt
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

if(NOT OMIT)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "The plug-in alone does not configure against ${folders}:\n${output}")
  endif()
  # The project's own calls, not those inside CMake's modules.
  file(STRINGS ${WORK}/trace.txt calls REGEX "^${SOURCE}/[^(]*\\([0-9]+\\): *(find_package|pkg_check_modules)\\(")
  list(FILTER calls EXCLUDE REGEX "find_package\\(Threads ")
  if(calls)
    list(JOIN calls "\n" calls)
    message(FATAL_ERROR "The plug-in alone looks for packages:\n${calls}")
  endif()
  return()
endif()

if(result EQUAL 0)
  message(FATAL_ERROR "The plug-in configures without ${OMIT}")
endif()
foreach(named IN LISTS OMIT folders)
  string(FIND "${output}" "${named}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The failed configure does not name ${named}:\n${output}")
  endif()
endforeach()
