# Prints the sizes of a .COM and fails when it passes its 64 KiB segment, or when its
# code calls for 64-bit division, for which the DOS target has no routines.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} ${OBJECTS} OUTPUT_VARIABLE undefined_symbols)
string(REGEX MATCHALL "U __(u?(div|mod)di3|udivmoddi4|divmoddi4)" wide "${undefined_symbols}")
if(wide)
  list(REMOVE_DUPLICATES wide)
  message(FATAL_ERROR "${NAME}.COM: 64-bit division is called for: ${wide}")
endif()

execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(symbol __code_end __image_end __bss_start __stack_bottom __stack_top)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${symbol}\n" found "${symbols}")
  math(EXPR ${symbol} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR code "${__code_end} - 256")
math(EXPR data "${__image_end} - ${__code_end} + ${__stack_bottom} - ${__bss_start}")
math(EXPR stack "${__stack_top} - ${__stack_bottom}")
math(EXPR room "65536 - ${__stack_top}")
message(STATUS "${NAME}.COM: code ${code} bytes, data ${data} bytes (constants, variables and the "
               "handler stack), stack ${stack} bytes; ${room} bytes of the 64 KiB segment left "
               "for code and data together")
if(room LESS 0)
  message(FATAL_ERROR "${NAME}.COM: code, data and stack pass the end of the 64 KiB segment")
endif()
