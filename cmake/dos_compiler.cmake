# Whether the C++ compiler makes 16-bit code with the freestanding headers; without
# its 32-bit headers (g++-multilib) it cannot, and the DOS executable is left out.
if(NOT DEFINED ZUM_DOS_COMPILER_WORKS)
  set(probe ${CMAKE_BINARY_DIR}/dos_probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\n#include <new>\nstd::uint16_t probe;\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -m16 -march=i386 -ffreestanding -c ${probe}
                          -o ${CMAKE_BINARY_DIR}/dos_probe.o
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(works ON)
  else()
    set(works OFF)
    # A notice, not a fault: zum itself needs none of it.
    message(STATUS "ZUM.COM, the DOS program, is left out: this compiler makes no 16-bit code "
                   "(Debian's g++-multilib adds it). zum, the program for Linux, is built as usual.")
  endif()
  set(ZUM_DOS_COMPILER_WORKS ${works} CACHE INTERNAL "The compiler makes 16-bit code")
endif()
