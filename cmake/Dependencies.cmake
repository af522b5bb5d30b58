# Every dependency is a Debian package installed by tools/install-deps.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 2 REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
find_package(pugixml REQUIRED)
find_package(OpenSSL REQUIRED)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
find_program(PROTOC protoc REQUIRED)
# asio is header-only and has no package file: find the header and use it without Boost.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)

# The Lua extension modules are plain libraries built against the Lua 5.1 ABI that LuaJIT provides;
# their pkg-config files would pull in a second Lua runtime, so they are found by file name.
foreach(mod cjson lpeg socket mime)
  find_library(LUA51_${mod}_LIB NAMES lua5.1-${mod} REQUIRED)
endforeach()

pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
# Downloads (HTTP, HTTPS, files) and update archives.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# cpp-httplib (Debian builds it as a library): the local update server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Images: PNG and JPEG writing (stb; the library carries the implementations), PNG and JPEG decoding.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
# Audio clips: WAV, Ogg Vorbis and FLAC read from memory.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Text: glyph outlines and metrics.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# The preview window of vaskor run --window (only the program links it).
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

add_library(vaskor::deps_engine INTERFACE IMPORTED)
target_link_libraries(vaskor::deps_engine INTERFACE ZLIB::ZLIB nlohmann_json::nlohmann_json Threads::Threads
  pugixml::pugixml OpenSSL::Crypto)
# Entry checksums of bundle files.
target_link_libraries(vaskor::deps_engine INTERFACE PkgConfig::XXHASH PkgConfig::CURL PkgConfig::LIBZIP)
target_link_libraries(vaskor::deps_engine INTERFACE PkgConfig::STB PkgConfig::LIBPNG PkgConfig::TURBOJPEG PkgConfig::SNDFILE
  PkgConfig::FREETYPE)

add_library(vaskor::httplib INTERFACE IMPORTED)
target_link_libraries(vaskor::httplib INTERFACE PkgConfig::HTTPLIB Threads::Threads)

add_library(vaskor::asio INTERFACE IMPORTED)
target_include_directories(vaskor::asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(vaskor::asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)

add_library(vaskor::deps_lua INTERFACE IMPORTED)
target_link_libraries(vaskor::deps_lua INTERFACE PkgConfig::LUAJIT
  ${LUA51_cjson_LIB} ${LUA51_lpeg_LIB} ${LUA51_socket_LIB} ${LUA51_mime_LIB})

add_library(vaskor::deps_client INTERFACE IMPORTED)
target_link_libraries(vaskor::deps_client INTERFACE vaskor::deps_engine vaskor::asio PkgConfig::PROTOBUF)
