# Third-party libraries, each as an imported target. All come from Debian packages except V8,
# which comes from Debian's libnode unpacked by ./run setup (see ZARVO_V8_PREFIX).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zarvo_asio INTERFACE)
target_include_directories(zarvo_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(zarvo_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zarvo_asio INTERFACE Threads::Threads)

find_path(CONCURRENTQUEUE_INCLUDE_DIR concurrentqueue/concurrentqueue.h REQUIRED)
add_library(zarvo_concurrentqueue INTERFACE)
target_include_directories(zarvo_concurrentqueue SYSTEM INTERFACE ${CONCURRENTQUEUE_INCLUDE_DIR})

# V8 10.2 from libnode 108. Headers and library must come from the same prefix: the machine's
# Node.js 20 may leave V8 11 headers in /usr/include/node without a library.
if(ZARVO_V8_PREFIX AND EXISTS ${ZARVO_V8_PREFIX}/usr/include/node/v8.h)
  set(_v8_root ${ZARVO_V8_PREFIX}/usr)
else()
  set(_v8_root /usr)
endif()
set(V8_INCLUDE_DIR ${_v8_root}/include/node)
set(V8_LIBRARY ${_v8_root}/lib/x86_64-linux-gnu/libnode.so.108)
if(NOT EXISTS ${V8_LIBRARY} OR NOT EXISTS ${V8_INCLUDE_DIR}/node_version.h)
  message(FATAL_ERROR "V8 (libnode 108) not found under ${_v8_root}; run ./run setup")
endif()
file(STRINGS ${V8_INCLUDE_DIR}/node_version.h _node_abi REGEX "define NODE_MODULE_VERSION [0-9]+")
if(NOT _node_abi MATCHES "108")
  message(FATAL_ERROR "${V8_INCLUDE_DIR} is not libnode 108's header set")
endif()
add_library(zarvo_v8 SHARED IMPORTED GLOBAL)
set_target_properties(zarvo_v8 PROPERTIES IMPORTED_LOCATION ${V8_LIBRARY}
  IMPORTED_NO_SONAME FALSE)
target_include_directories(zarvo_v8 SYSTEM INTERFACE ${V8_INCLUDE_DIR})
# The only define Debian's build asks of embedders; never V8_COMPRESS_POINTERS or sandbox ones.
target_compile_definitions(zarvo_v8 INTERFACE V8_PROMISE_INTERNAL_FIELD_COUNT=1)
