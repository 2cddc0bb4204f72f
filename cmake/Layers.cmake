# One library per folder of src/layers.txt, linked to the layers its line
# names. A library sees only the headers of its own folder and of the layers
# it links: each folder's headers are linked (symbolic links, made at
# configure time) into ${CMAKE_BINARY_DIR}/layers/<name>/<folder>/, and that
# directory is the folder's only include path. src/ itself is on no include
# path, so `#include "folder/x.h"` of a folder not below fails to compile.
include(${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake)
kavo_read_layer_table(${CMAKE_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/layers.txt)

# kavo_<folder with "/" as "_">
function(kavo_layer_name folder out)
  string(REPLACE "/" "_" name "${folder}")
  set(${out} kavo_${name} PARENT_SCOPE)
endfunction()

# Makes kavo_<name>_headers (the include path) and kavo_<name> (the library:
# static from the folder's sources, an interface without any or with
# NO_SOURCES). Sub-folders that are layers of their own are left to them.
function(kavo_add_layer folder)
  cmake_parse_arguments(arg "NO_SOURCES" "" "" ${ARGN})
  kavo_layer_name(${folder} target)
  set(dir ${CMAKE_SOURCE_DIR}/src/${folder})
  set(stage ${CMAKE_BINARY_DIR}/layers/${target})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.h)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(REMOVE_ITEM sources ${KAVO_MODULE_SOURCES})
  foreach(other IN LISTS KAVO_LAYERS)
    string(FIND "${other}" "${folder}/" at)
    if(at EQUAL 0)
      string(LENGTH "${folder}/" n)
      string(SUBSTRING "${other}" ${n} -1 sub)
      list(FILTER headers EXCLUDE REGEX "^${sub}/")
      list(FILTER sources EXCLUDE REGEX "^${dir}/${sub}/")
    endif()
  endforeach()
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(parent ${stage}/${folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${dir}/${header} ${stage}/${folder}/${header} SYMBOLIC)
  endforeach()

  set(dep_headers "")
  set(dep_libraries "")
  foreach(dep IN LISTS KAVO_LAYER_DEPS_${folder})
    kavo_layer_name(${dep} dep_target)
    list(APPEND dep_headers ${dep_target}_headers)
    list(APPEND dep_libraries ${dep_target})
  endforeach()
  add_library(${target}_headers INTERFACE)
  target_include_directories(${target}_headers INTERFACE ${stage})
  target_link_libraries(${target}_headers INTERFACE ${dep_headers})
  if(sources AND NOT arg_NO_SOURCES)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${target}_headers ${dep_libraries})
    kavo_warnings(${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${target}_headers ${dep_libraries})
  endif()
endfunction()

# The web process module's own file, which WebKit loads: CMakeLists.txt
# builds it with the rest of web_extension/, which is plain C++ and a layer of
# the core like any other.
set(KAVO_MODULE_SOURCES ${CMAKE_SOURCE_DIR}/src/web_extension/bridge_extension.cpp)

# The core: every layer but the GTK shell, which the program builds
# (CMakeLists.txt).
set(KAVO_CORE_LAYERS "")
foreach(folder IN LISTS KAVO_LAYERS)
  if(folder STREQUAL "gtk_shell")
    continue()
  endif()
  kavo_add_layer(${folder})
  kavo_layer_name(${folder} target)
  list(APPEND KAVO_CORE_LAYERS ${target})
endforeach()
# Every layer stands on base: the generated build settings and the libraries.
target_include_directories(kavo_base_headers INTERFACE ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(kavo_base PUBLIC kavo::core_deps)

# All of the core at once, for the tests and the benchmarks.
add_library(kavo_core INTERFACE)
target_link_libraries(kavo_core INTERFACE ${KAVO_CORE_LAYERS})
