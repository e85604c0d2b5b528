# Every third-party library the project uses, found once for all folders.
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
find_package(CURL REQUIRED)
find_package(pugixml REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ATASMART IMPORTED_TARGET libatasmart)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
if(NOT KALVEX_SANITIZE)  # the sanitizers bring their own allocator
  pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)
endif()
if(KALVEX_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The desktop program only; the service and its libraries link no Qt.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Network Widgets Svg Test WebEngineWidgets
             LinguistTools)
