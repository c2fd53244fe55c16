# Cross-compiling the product DLL and the Windows test bed with mingw-w64
# (the posix thread model, so std::thread and std::mutex are available).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${WK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# clangd and clang-tidy read compile_commands.json with a clang of their own,
# which cannot tell where this compiler keeps its C++ library headers: naming
# those folders lets them follow every include. The compiler searches them
# anyway, so what it builds is the same. (Not its own include folder: its
# intrinsics headers clash with clang's.)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include/c++ OUTPUT_VARIABLE WK_MINGW_CXX_HEADERS
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(IS_DIRECTORY "${WK_MINGW_CXX_HEADERS}")
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${WK_MINGW_CXX_HEADERS} ${WK_MINGW_CXX_HEADERS}/${WK_MINGW_TRIPLE}
      ${WK_MINGW_CXX_HEADERS}/backward)
endif()
