# The engine's third-party libraries for the browser build, compiled with em++ from Debian's
# own source packages (scripts/web fetches them into EMBER_WEB_SOURCES once). They build into
# this build folder like our own code, so ninja compiles them once and reuses them after.
# The header-only libraries come from the Debian packages the desktop build uses.
set(EMBER_WEB_SOURCES "" CACHE PATH "Folder holding the unpacked bullet-* source package and sqlite3.c")

file(GLOB bullet_roots LIST_DIRECTORIES true "${EMBER_WEB_SOURCES}/bullet-*/src")
file(GLOB sqlite_amalgamation "${EMBER_WEB_SOURCES}/sqlite/sqlite3.c")
if(NOT bullet_roots OR NOT sqlite_amalgamation)
  message(FATAL_ERROR "EMBER_WEB_SOURCES (\"${EMBER_WEB_SOURCES}\") needs bullet-*/src and sqlite/sqlite3.c; "
                      "scripts/web fetches them with apt-get source")
endif()
list(GET bullet_roots 0 bullet_src)

# Only the parts the engine uses (rigid-body dynamics, collision, maths); not the multi-body,
# vehicle, character, mixed-LCP solver or GImpact code.
file(GLOB_RECURSE bullet_sources ${bullet_src}/LinearMath/*.cpp ${bullet_src}/BulletCollision/*.cpp
     ${bullet_src}/BulletDynamics/*.cpp)
list(FILTER bullet_sources EXCLUDE REGEX "/(Gimpact|Featherstone|MLCPSolvers|Vehicle|Character)/")
add_library(web_bullet STATIC ${bullet_sources})
target_include_directories(web_bullet SYSTEM PUBLIC ${bullet_src})
target_compile_options(web_bullet PRIVATE -w)

# No WAL: it needs shared memory the browser's file system does not have, so the store keeps
# a rollback journal there. One thread, no extensions to load.
add_library(web_sqlite STATIC ${sqlite_amalgamation})
target_include_directories(web_sqlite SYSTEM PUBLIC ${EMBER_WEB_SOURCES}/sqlite)
target_compile_definitions(web_sqlite PRIVATE SQLITE_OMIT_WAL SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION
                                              SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0)
target_compile_options(web_sqlite PRIVATE -w)

# nlohmann-json: only its own folder, not the rest of the host's /usr/include.
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
if(NOT EXISTS ${web_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${web_include}/nlohmann SYMBOLIC)
endif()
# stb: the host's libstb-dev, where its package says (header-only, nothing to link).
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED stb)
add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE ${web_include} ${STB_INCLUDE_DIRS})
