# cmake -DINPUT=file.png -DOUTPUT=file.cpp -P EmbedBytes.cmake
# Writes the file's bytes as kavo::gtk_shell::app_icon_png().
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}.new
"// Generated from the 32 px app icon at build time.\n"
"#include \"gtk_shell/app_icon.h\"\n\n"
"namespace kavo::gtk_shell {\n\n"
"namespace {\n"
"const unsigned char kBytes[${size}] = {\n    ${bytes}\n};\n"
"}  // namespace\n\n"
"std::span<const unsigned char> app_icon_png() { return {kBytes, sizeof kBytes}; }\n\n"
"}  // namespace kavo::gtk_shell\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
