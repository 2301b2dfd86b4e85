cmake_minimum_required(VERSION 3.25)
# The compiled code of ZUM.COM has no string instruction (stos, movs, lods, scas,
# cmps) that addresses through SI and DI alone: the string space lies past the first
# 64 KiB of the program's segment, where such an instruction would write to the wrong
# place. Only the hand-written start (the clear of the program's own data) and the
# interrupt call (its copy of the registers) use them, inside the first 64 KiB.
execute_process(COMMAND ${OBJDUMP} -d -m i8086 ${ELF} OUTPUT_VARIABLE listing)
string(REGEX MATCHALL "\n[0-9a-f]+ <[^>]+>:|\n +[0-9a-f]+:\t[0-9a-f ]+\t[^\n]*" lines "${listing}")
set(allowed processor_386 int_instruction)
set(symbol "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\n[0-9a-f]+ <([^>]+)>:")
    set(symbol "${CMAKE_MATCH_1}")
    continue()
  endif()
  string(REGEX REPLACE "^\n +[0-9a-f]+:\t([0-9a-f ]+)\t(.*)" "\\1;\\2" parts "${line}")
  list(GET parts 0 bytes)
  list(GET parts 1 text)
  if(NOT text MATCHES "(^| )(stos|movs|lods|scas|cmps)[bwl]? " OR bytes MATCHES "(^| )67 ")
    continue()
  endif()
  if(NOT symbol IN_LIST allowed)
    message(FATAL_ERROR "a string instruction through SI and DI alone in ${symbol}: ${line}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
message(STATUS "${count} string instructions, all in the hand-written start and interrupt call")
