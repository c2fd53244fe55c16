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
