# Cross-builds for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu, and runs
# the tests under qemu-aarch64 (Debian: qemu-user). char is signed, as on Apple
# arm64. The tool and the benchmarks are left out, and so are the tests that decode
# photographs: OpenImageIO and FFmpeg are not installed for the target. GoogleTest
# is built from Debian's sources (package googletest):
#   cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_C_FLAGS_INIT "-fsigned-char")
set(CMAKE_CXX_FLAGS_INIT "-fsigned-char")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

set(MORVANE_BUILD_TOOL OFF CACHE BOOL "")
set(MORVANE_BUILD_BENCH OFF CACHE BOOL "")
set(MORVANE_TESTS_DECODE_PHOTOGRAPHS OFF CACHE BOOL "")
set(MORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "")
