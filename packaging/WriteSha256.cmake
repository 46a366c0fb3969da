# cmake -DFILE=<file> -DOUTPUT=<checksum file> -P WriteSha256.cmake
# Writes "<sha-256 in hex>  <file name>", one line, as sha256sum does.
file(SHA256 "${FILE}" hash)
get_filename_component(name "${FILE}" NAME)
file(WRITE "${OUTPUT}" "${hash}  ${name}\n")
