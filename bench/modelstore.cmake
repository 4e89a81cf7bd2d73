# The model store: SHA-256 verification of a model file against the raw digest speed, and
# downloads from a local server through the byte streamer against a plain libcurl transfer.
find_package(CURL REQUIRED)
pkg_check_modules(CppHttplibBench REQUIRED IMPORTED_TARGET cpp-httplib)
vell_add_benchmark(ModelStoreBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modelstore/ModelStoreBench.cpp
  DEPS VellModelStore OpenSSL::Crypto CURL::libcurl PkgConfig::CppHttplibBench)
