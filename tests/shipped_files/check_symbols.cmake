# cmake -DMODULE=<shipped .aex> -DSYMBOLS=<its .debug file> -DOBJDUMP=<MinGW-w64 objdump>
#       -DADDR2LINE=<MinGW-w64 addr2line> -P check_symbols.cmake
#
# The module that ships carries no debug information, only a debug link that
# names its symbols file; through that link (which binutils follow only when
# the file's CRC is the one the link records) the address of the module's
# exported EntryPointFunc reads as that function in src/host/entry_point.cpp.
# So a crash address in the host can be read with the symbols archive.
foreach(file MODULE SYMBOLS)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "${file} ${${file}} does not exist")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -h "${MODULE}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -h ${MODULE} failed")
endif()
string(REGEX MATCHALL "[ \t]\\.debug_[a-z_]+" debug_sections "${sections}")
if(debug_sections)
  message(FATAL_ERROR "${MODULE} still carries debug information:${debug_sections}")
endif()
if(NOT sections MATCHES "[ \t]\\.gnu_debuglink[ \t]")
  message(FATAL_ERROR "${MODULE} has no debug link")
endif()

execute_process(COMMAND ${OBJDUMP} -s -j .gnu_debuglink "${MODULE}" OUTPUT_VARIABLE link)
get_filename_component(symbols_name "${SYMBOLS}" NAME)
string(REGEX REPLACE "^.*Contents of section \\.gnu_debuglink:" "" hex "${link}")
# Each row: the address, up to four groups of hex bytes, then the text.
string(REGEX MATCHALL "\n *[0-9a-f]+ ((([0-9a-f]+) ?)+)" rows "${hex}")
set(name_bytes "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n *[0-9a-f]+ " "" row "${row}")
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" pairs "${row}")
  foreach(pair IN LISTS pairs)
    list(APPEND name_bytes "${pair}")
  endforeach()
endforeach()
# The file name, up to its terminating zero.
set(name "")
foreach(pair IN LISTS name_bytes)
  if(pair STREQUAL "00")
    break()
  endif()
  math(EXPR code "0x${pair}")
  string(ASCII ${code} character)
  string(APPEND name "${character}")
endforeach()
if(NOT name STREQUAL symbols_name)
  message(FATAL_ERROR "${MODULE}'s debug link names '${name}', not '${symbols_name}'")
endif()

# The exported function's address: the image base plus its export RVA.
execute_process(COMMAND ${OBJDUMP} -p "${MODULE}" OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "\nImageBase[ \t]+([0-9a-fA-F]+)")
  message(FATAL_ERROR "no image base in ${MODULE}")
endif()
set(image_base "${CMAKE_MATCH_1}")
if(NOT headers MATCHES "\\+base\\[ *1\\] ([0-9a-fA-F]+) Export RVA")
  message(FATAL_ERROR "no export at ordinal 1 in ${MODULE}")
endif()
math(EXPR address "0x${image_base} + 0x${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)

execute_process(COMMAND ${ADDR2LINE} -f -e "${MODULE}" ${address}
  OUTPUT_VARIABLE where ERROR_VARIABLE problems RESULT_VARIABLE status)
string(STRIP "${where}" where)
if(NOT status EQUAL 0 OR NOT where MATCHES "^EntryPointFunc\n[^\n]*src/host/entry_point\\.cpp:[0-9]+")
  message(FATAL_ERROR
    "${address} in ${MODULE} does not read as EntryPointFunc in src/host/entry_point.cpp"
    " through ${symbols_name}:\n${where}\n${problems}")
endif()
message(STATUS "${address} reads as ${where}")
