# Fails when the disassembly of FILE (by OBJDUMP) holds a fused multiply-add of
# x86-64 (vfmadd..., vfnmsub...) or aarch64 (fmadd, fnmsub, fmla, fmls...): its
# single rounding would change the kernel's bits. aarch64 compilers contract a * b + c
# by default; -ffp-contract=off must have reached every unit.
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${FILE} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not disassemble ${FILE}")
endif()
string(REGEX MATCHALL "[^\n]*[ \t](v?fn?m(add|sub)[a-z0-9]*|fml[as])[ \t][^\n]*" fused "${listing}")
list(LENGTH fused count)
if(count GREATER 0)
  list(SUBLIST fused 0 10 first)
  list(JOIN first "\n" shown)
  message(FATAL_ERROR "${count} fused multiply-add instructions in ${FILE}, the first:\n${shown}")
endif()
