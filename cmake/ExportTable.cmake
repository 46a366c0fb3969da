# timepiece_export_table(DEF_FILE OUTPUT)
#
# Writes the export table that a module definition file describes as a
# source file of its own: an .edata section in assembly, which the linker
# takes as the module's export table instead of building one.
#
# lld 14 builds export tables from ordinal 0: EntryPointFunc @1 comes out as
# ordinal base 0 with an empty slot in front, where the host expects the one
# export at ordinal base 1, as GNU ld and MSVC's linker write it. lld uses
# an .edata section of the input as it is, so clang builds link this table,
# made from the same .def that the other linkers read.
#
# The .def may hold a LIBRARY line and, after EXPORTS, lines "Name @ordinal".
function(timepiece_export_table def_file output)
  file(STRINGS "${def_file}" lines)
  set(library "")
  set(in_exports FALSE)
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(;.*)?$")
      continue()
    elseif(line MATCHES "^LIBRARY[ \t]+\"?([^\" \t]+)\"?[ \t]*$")
      set(library "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^EXPORTS[ \t]*$")
      set(in_exports TRUE)
    elseif(in_exports AND line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([1-9][0-9]*)[ \t]*$")
      list(APPEND names "${CMAKE_MATCH_1}")
      set(ordinal_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
      set(name_at_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
    else()
      message(FATAL_ERROR "${def_file}: cannot read \"${line}\"")
    endif()
  endforeach()
  if(library STREQUAL "" OR names STREQUAL "")
    message(FATAL_ERROR "${def_file}: needs a LIBRARY line and at least one export")
  endif()

  set(base 65535)
  set(last 0)
  foreach(name IN LISTS names)
    if(ordinal_of_${name} LESS base)
      set(base ${ordinal_of_${name}})
    endif()
    if(ordinal_of_${name} GREATER last)
      set(last ${ordinal_of_${name}})
    endif()
  endforeach()
  math(EXPR count "${last} - ${base} + 1")
  list(LENGTH names name_count)

  # The address table by ordinal; names in byte order, as the loader
  # searches them, each with its index into the address table.
  set(addresses "")
  foreach(ordinal RANGE ${base} ${last})
    if(DEFINED name_at_${ordinal})
      string(APPEND addresses "    .rva ${name_at_${ordinal}}\n")
    else()
      string(APPEND addresses "    .long 0\n")
    endif()
  endforeach()
  list(SORT names)
  set(name_pointers "")
  set(name_indices "")
  set(name_texts "")
  set(index 0)
  foreach(name IN LISTS names)
    math(EXPR slot "${ordinal_of_${name}} - ${base}")
    string(APPEND name_pointers "    .rva .Ltimepiece_export_name_${index}\n")
    string(APPEND name_indices "    .short ${slot}\n")
    string(APPEND name_texts ".Ltimepiece_export_name_${index}:\n    .asciz \"${name}\"\n")
    math(EXPR index "${index} + 1")
  endforeach()

  file(RELATIVE_PATH def_name "${PROJECT_SOURCE_DIR}" "${def_file}")
  file(CONFIGURE OUTPUT "${output}" @ONLY CONTENT [=[
// Made by cmake/ExportTable.cmake from @def_name@: the module's export table.
asm(R"(
    .section .edata,"dr"
    .p2align 2
    .long 0  # flags
    .long 0  # time stamp
    .short 0, 0  # version
    .rva .Ltimepiece_export_library
    .long @base@  # ordinal base
    .long @count@  # address table entries
    .long @name_count@  # names
    .rva .Ltimepiece_export_addresses
    .rva .Ltimepiece_export_names
    .rva .Ltimepiece_export_indices
.Ltimepiece_export_addresses:
@addresses@.Ltimepiece_export_names:
@name_pointers@.Ltimepiece_export_indices:
@name_indices@.Ltimepiece_export_library:
    .asciz "@library@"
@name_texts@)");
]=])
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def_file}")
endfunction()
