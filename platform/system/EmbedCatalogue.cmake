# Writes the MO catalogue MO as the C++ array NAME of platform::catalogue
# into OUT (cmake -DMO=... -DNAME=... -DOUT=... -P EmbedCatalogue.cmake).
file(READ "${MO}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " array "${array}")
file(WRITE "${OUT}.new"
"// Generated from the catalogue ${MO}; do not edit.\n"
"#include \"platform/system/Catalogue.h\"\n\n"
"namespace platform::catalogue {\n\n"
"const unsigned char ${NAME}[] = {\n    ${array}\n};\n"
"const std::size_t ${NAME}Size = ${size};\n\n"
"}  // namespace platform::catalogue\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
