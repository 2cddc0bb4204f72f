# The app's icon: PNGs at 32, 128 and 256 px drawn from data/icons/kavo.svg
# with rsvg-convert, and the 32 px one compiled into the program as the
# window's default icon.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(KAVO_ICON_SVG ${CMAKE_SOURCE_DIR}/data/icons/kavo.svg)
set(KAVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KAVO_ICON_SIZES 32 128 256)
set(KAVO_ICON_PNGS)
foreach(size ${KAVO_ICON_SIZES})
  set(png ${KAVO_ICON_DIR}/kavo-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVO_ICON_DIR}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${KAVO_ICON_SVG}
    DEPENDS ${KAVO_ICON_SVG}
    COMMENT "Drawing the ${size} px icon"
    VERBATIM)
  list(APPEND KAVO_ICON_PNGS ${png})
endforeach()
add_custom_target(kavo_icons ALL DEPENDS ${KAVO_ICON_PNGS})

set(KAVO_APP_ICON_CPP ${CMAKE_BINARY_DIR}/generated/app_icon_png.cpp)
add_custom_command(
  OUTPUT ${KAVO_APP_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${KAVO_ICON_DIR}/kavo-32.png -DOUTPUT=${KAVO_APP_ICON_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
  DEPENDS ${KAVO_ICON_DIR}/kavo-32.png ${CMAKE_SOURCE_DIR}/cmake/EmbedBytes.cmake
  COMMENT "Embedding the window icon"
  VERBATIM)

# The desktop's entry for the app, named and iconed by the app id; written at
# install time, when the program's path is known (CMakeLists.txt).
set(KAVO_DESKTOP_ENTRY ${CMAKE_BINARY_DIR}/${KAVO_APP_ID}.desktop)
