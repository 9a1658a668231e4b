# FFmpeg's libraries, for the tool's clips and the tests that make clips. Debian
# ships no CMake package for them; their pkg-config files name them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFmpeg REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libavutil libswscale)
