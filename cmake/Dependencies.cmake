# Every library comes from Debian's packages (tools/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(SIMDJSON REQUIRED IMPORTED_TARGET simdjson)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
# Debian splits CLD2: libcld2_full holds the large (full) scoring tables, libcld2
# the code. Loaded first, the full tables take precedence; nothing refers to
# libcld2_full by name, so it is kept against --as-needed explicitly (without
# it the small tables call short Dutch or Spanish clauses English).
find_library(CLD2_FULL_LIBRARY NAMES cld2_full REQUIRED)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)

add_library(kavo_core_deps INTERFACE)
add_library(kavo::core_deps ALIAS kavo_core_deps)
target_include_directories(kavo_core_deps INTERFACE ${ASIO_INCLUDE_DIR} ${CLD2_INCLUDE_DIR})
target_compile_definitions(kavo_core_deps INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED SPDLOG_FMT_EXTERNAL)
target_link_libraries(kavo_core_deps INTERFACE
  nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog CURL::libcurl ZLIB::ZLIB OpenSSL::SSL OpenSSL::Crypto
  ICU::uc ICU::i18n PkgConfig::SIMDJSON PkgConfig::PCRE2 PkgConfig::SODIUM PkgConfig::BROTLI
  "-Wl,--push-state,--no-as-needed" ${CLD2_FULL_LIBRARY} "-Wl,--pop-state" ${CLD2_LIBRARY} Threads::Threads)

if(KAVO_BUILD_SHELL)
  pkg_check_modules(SHELL REQUIRED IMPORTED_TARGET
    gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 libnotify x11 xtst egl)
  add_library(kavo_shell_deps INTERFACE)
  add_library(kavo::shell_deps ALIAS kavo_shell_deps)
  target_link_libraries(kavo_shell_deps INTERFACE PkgConfig::SHELL)
  # What the web process extension (the bridge's frame check) is built against.
  pkg_check_modules(WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
endif()
