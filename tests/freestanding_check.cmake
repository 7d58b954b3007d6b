# Compiles each library source for i686-pc-windows-msvc, freestanding, with
# no system include path: a C or C++ library header fails the compile.
foreach(src IN LISTS SOURCES)
  execute_process(
    COMMAND ${CLANGXX} --target=i686-pc-windows-msvc -std=c++17 -ffreestanding -nostdinc++ -nostdlibinc
            -fsyntax-only -fms-compatibility-version=19 -Wall -Wextra -Werror -I${ROOT} ${ROOT}/${src}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${src} does not compile for the Windows target:\n${out}${err}")
  endif()
endforeach()
message(STATUS "all library sources compile for i686-pc-windows-msvc")
