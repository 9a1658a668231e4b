# Compiles one translation unit that includes HEADERS in the given order, against
# the folders INCLUDES with the macros DEFINES, as the hosts' headers are meant to
# be included. With REFUSED empty the unit must compile cleanly; otherwise it must
# fail with a message matching REFUSED.
#   cmake -DCOMPILER=... -DINCLUDES=a;b -DHEADERS=x.h;y.h [-DDEFINES=M=1] [-DREFUSED=regex] -DUNIT=file.cpp -P ...
cmake_minimum_required(VERSION 3.25)
set(unit_text "")
foreach(header IN LISTS HEADERS)
  string(APPEND unit_text "#include \"${header}\"\n")
endforeach()
file(WRITE ${UNIT} "${unit_text}")

set(arguments -std=c++17 -fsyntax-only -Wall -Wextra -Werror)
foreach(folder IN LISTS INCLUDES)
  list(APPEND arguments -I${folder})
endforeach()
foreach(macro IN LISTS DEFINES)
  list(APPEND arguments -D${macro})
endforeach()
execute_process(COMMAND ${COMPILER} ${arguments} ${UNIT} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

list(JOIN HEADERS ", then " order)
if(NOT REFUSED)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${order} does not compile:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${order} compiles; it must fail with \"${REFUSED}\"")
elseif(NOT output MATCHES "${REFUSED}")
  message(FATAL_ERROR "${order} fails, but not with \"${REFUSED}\":\n${output}")
endif()
