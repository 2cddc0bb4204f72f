# Builds the interface with Vite and compiles its files, Brotli-compressed,
# into the program together with the bridge script.
find_program(NPM_EXECUTABLE npm REQUIRED)
find_program(NODE_EXECUTABLE node REQUIRED)
set(KAVO_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(KAVO_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(KAVO_EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
# The interface's build-time settings; the file changes with them, so the
# interface is built again.
configure_file(${CMAKE_SOURCE_DIR}/cmake/web_build_settings.in ${CMAKE_BINARY_DIR}/generated/web_build_settings @ONLY)
file(GLOB_RECURSE KAVO_WEB_SOURCES CONFIGURE_DEPENDS
  ${KAVO_WEB_DIR}/src/* ${KAVO_WEB_DIR}/public/* ${KAVO_WEB_DIR}/bridge/*)
# The end-to-end tests' build lets them read the page's stores.
set(KAVO_WEB_BUILD_ENV)
if(KAVO_TEST_COMMANDS)
  set(KAVO_WEB_BUILD_ENV VITE_KAVO_TEST_BUILD=1)
endif()
add_custom_command(
  OUTPUT ${KAVO_EMBEDDED_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E env ${KAVO_WEB_BUILD_ENV} KAVO_WEBSITE_URL=${KAVO_WEBSITE_URL}
          ${NPM_EXECUTABLE} run --silent build -- --outDir ${KAVO_WEB_DIST} --emptyOutDir
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs
          --dist ${KAVO_WEB_DIST} --bridge ${KAVO_WEB_DIR}/bridge/kavo-bridge.js --out ${KAVO_EMBEDDED_ASSETS_CPP}
  WORKING_DIRECTORY ${KAVO_WEB_DIR}
  DEPENDS ${KAVO_WEB_SOURCES} ${KAVO_WEB_DIR}/index.html ${KAVO_WEB_DIR}/vite.config.ts
          ${KAVO_WEB_DIR}/package-lock.json ${CMAKE_SOURCE_DIR}/tools/embed-assets.mjs
          ${CMAKE_BINARY_DIR}/generated/web_build_settings
  COMMENT "Building and embedding the interface"
  VERBATIM)
