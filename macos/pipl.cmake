# morvane_write_pipl(<architectures> <output>): writes the PiPL source of the
# bundle for the architectures it holds (x86_64, arm64 or both). The host runs the
# code that an entry names, so there is one entry for each architecture built and
# none for another.
function(morvane_write_pipl architectures output)
  foreach(architecture IN LISTS architectures)
    if(NOT architecture MATCHES "^(x86_64|arm64)$")
      message(FATAL_ERROR "The PiPL has no code entry for the architecture ${architecture}: build x86_64, arm64 or both")
    endif()
  endforeach()
  set(MORVANE_PIPL_CODE "")
  if("x86_64" IN_LIST architectures)
    string(APPEND MORVANE_PIPL_CODE "        CodeMacIntel64 { \"EntryPointFunc\" },\n")
  endif()
  if("arm64" IN_LIST architectures)
    string(APPEND MORVANE_PIPL_CODE "        CodeMacARM64 { \"EntryPointFunc\" },\n")
  endif()
  if(NOT MORVANE_PIPL_CODE)
    message(FATAL_ERROR "The PiPL needs at least one architecture")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Morvane.r.in ${output} @ONLY)
endfunction()
