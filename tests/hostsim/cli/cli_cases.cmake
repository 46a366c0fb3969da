# timepiece-host on the command line: good runs and bad input, each checked
# for its exit status, its one line of message and the files it leaves.

# A short run that must leave nothing behind.
add_test(NAME timepiece_host_short_run
  COMMAND timepiece-host --frames 3 --width 64 --height 32 --effect busy --busy-ms 1)
set_tests_properties(timepiece_host_short_run PROPERTIES LABELS cli
  FAIL_REGULAR_EXPRESSION "render failed|the module left behind")

# One clear line naming each problem it is given: the program's arguments,
# and the message its line must hold.
function(timepiece_host_case name)
  cmake_parse_arguments(ARG "" "MESSAGE" "ARGS" ${ARGN})
  add_test(NAME timepiece_host_${name} COMMAND timepiece-host ${ARG_ARGS})
  set_tests_properties(timepiece_host_${name} PROPERTIES LABELS cli
    PASS_REGULAR_EXPRESSION "^timepiece-host: [^\n]*${ARG_MESSAGE}[^\n]*\n?$")
endfunction()
timepiece_host_case(bad_option ARGS --frobnicate MESSAGE "unknown option '--frobnicate'")
timepiece_host_case(bad_value ARGS --frames 0 MESSAGE "--frames needs a whole number from 1")
timepiece_host_case(bad_depth ARGS --depth 12 MESSAGE "--depth is 8, 16 or 32")
timepiece_host_case(missing_module ARGS --module no-such-module.aex
  MESSAGE "cannot read module file")
timepiece_host_case(not_a_module ARGS --module $<TARGET_FILE:pipl-gen>
  MESSAGE "is not an effect module")

# Each case runs timepiece-host in a folder of its own (cli_case.cmake says
# how) and checks its exit status, its one line on standard error, and that
# no file was written, changed or destroyed but those it expects.
set(TIMEPIECE_CLI_CASE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cli_case.cmake)
if(WIN32)
  set(module_name PravonTimepiece.aex)
  set(crashing_name CrashingModule.aex)
else()
  set(module_name PravonTimepiece.so)
  set(crashing_name CrashingModule.so)
endif()
set(small --frames 2 --width 16 --height 8 --effect busy --busy-ms 0.5)
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "|" cli_emulator)

function(timepiece_cli_case name)
  cmake_parse_arguments(ARG "" "EXIT;MESSAGE;STDOUT;STDOUT_FILE;LIMIT_KB;TIMEOUT"
    "PREPARE;ARGS;ENV;WRITES" ${ARGN})
  set(defines "-DEXIT=${ARG_EXIT}")
  foreach(list PREPARE ARGS ENV WRITES)
    list(JOIN ARG_${list} "|" joined)
    list(APPEND defines "-D${list}=${joined}")
  endforeach()
  foreach(single MESSAGE STDOUT STDOUT_FILE LIMIT_KB)
    if(DEFINED ARG_${single})
      list(APPEND defines "-D${single}=${ARG_${single}}")
    endif()
  endforeach()
  add_test(NAME cli_${name}
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>"
            "-DEMULATOR=${cli_emulator}" "-DCRAFT=$<TARGET_FILE:module-craft>"
            "-DMODULE=$<TARGET_FILE:PravonTimepiece>" "-DCRASHING=$<TARGET_FILE:crashing_module>"
            "-DODD=$<TARGET_FILE:odd_exports_module>"
            "-DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}/cli/${name}" ${defines}
            -P ${TIMEPIECE_CLI_CASE_SCRIPT})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(cli_${name} PROPERTIES LABELS cli TIMEOUT ${ARG_TIMEOUT})
endfunction()

# The module file: found where the path says, read within bounds, checked as
# the host reads it; each refusal exits 3 (4 when set-up disagrees with the list).
timepiece_cli_case(bare_name_loads_that_file EXIT 0
  PREPARE "craft:copy:${module_name}" ARGS --module ${module_name} ${small}
  STDOUT "module: [^\n]*cli[/\\\\]bare_name_loads_that_file[/\\\\]${module_name}")
timepiece_cli_case(bare_name_of_a_damaged_file EXIT 3
  PREPARE "craft:name-too-long:${module_name}" ARGS --module ${module_name} ${small}
  MESSAGE "has a property list the host cannot read: the length byte of 'name' says 255 characters, but its value holds only 15")
timepiece_cli_case(name_too_long EXIT 3
  PREPARE "craft:name-too-long:m.bin" ARGS --module m.bin ${small}
  MESSAGE "the length byte of 'name' says 255")
timepiece_cli_case(unknown_list_version EXIT 3
  PREPARE "craft:list-version:m.bin" ARGS --module m.bin ${small}
  MESSAGE "cannot read: it is of list version 7, and a host reads version 0 only")
timepiece_cli_case(version_disagrees_with_setup EXIT 4
  PREPARE "craft:version-mismatch:m.bin" ARGS --module m.bin ${small}
  MESSAGE "declares otherwise at set-up than in its property list: global set-up declares version 0x00080601, its property list 0x00080602")
timepiece_cli_case(flags_disagree_with_setup EXIT 4
  PREPARE "craft:flags-mismatch:m.bin" ARGS --module m.bin ${small}
  MESSAGE "global set-up declares out flags 0x02000000, its property list 0x00000000")
foreach(size 0x1000000 0xFFFFFF00 0xFFFFFFFF)
  timepiece_cli_case(list_size_${size} EXIT 3
    PREPARE "craft:list-size=${size}:m.bin" ARGS --module m.bin ${small}
    MESSAGE "is not an effect module: its property list (section|resource) claims [0-9]+ bytes, more than the 1048576 a host reads")
endforeach()
timepiece_cli_case(list_size_past_the_file EXIT 3
  PREPARE "craft:list-size=0x80000:m.bin" ARGS --module m.bin ${small}
  MESSAGE "is not an effect module: its property list (section is damaged|resource claims 524288 bytes, beyond the end of the file's image)")
timepiece_cli_case(cut_short EXIT 3
  PREPARE "craft:cut=4096:m.bin" ARGS --module m.bin ${small}
  MESSAGE "is not an effect module: ")
timepiece_cli_case(sparse_zeros EXIT 3
  PREPARE "craft:zeros=1073741824:m.bin" ARGS --module m.bin ${small}
  MESSAGE "is not an effect module: it is no (64-bit ELF|Windows) module file")
timepiece_cli_case(folder_as_module EXIT 3
  ARGS --module . ${small} MESSAGE "cannot read module file '[^']*': not a regular file")
# A named pipe is refused at once, never opened for a read that would wait
# for a writer: the test's time limit is far below what a hang would take.
# (Wine shows a program no named pipe of the file system at all.)
if(WIN32)
  set(refusal "No such file or directory")
else()
  set(refusal "not a regular file")
endif()
timepiece_cli_case(fifo_as_module EXIT 3 TIMEOUT 20
  PREPARE "fifo:m.bin" ARGS --module m.bin ${small}
  MESSAGE "cannot read module file '[^']*m.bin': ${refusal}")
timepiece_cli_case(a_sparse_tail_is_not_read EXIT 0
  PREPARE "craft:tail=1073741824:m.bin" ARGS --module m.bin ${small})
if(NOT WIN32)
  timepiece_cli_case(section_table_past_the_file EXIT 3
    PREPARE "craft:section-table=0xFFFFFFFFFFFFFFF0:m.bin" ARGS --module m.bin ${small}
    MESSAGE "is not an effect module: its section table is damaged")
  # The loader's search paths play no part.
  timepiece_cli_case(library_path_is_not_searched EXIT 3
    PREPARE "craft:name-too-long:${module_name}" ARGS --module ${module_name} ${small}
    ENV "LD_LIBRARY_PATH=$<TARGET_FILE_DIR:PravonTimepiece>"
    MESSAGE "has a property list the host cannot read")
  if(NOT TIMEPIECE_SANITIZE)
    # Only the header, the section table, the names and .pipl are read: a
    # 1 GiB file goes through in a quarter of that.
    timepiece_cli_case(a_large_file_in_little_memory EXIT 0 LIMIT_KB 262144
      PREPARE "craft:tail=1073741824:m.bin" ARGS --module m.bin ${small})
    timepiece_cli_case(large_zeros_in_little_memory EXIT 3 LIMIT_KB 262144
      PREPARE "craft:zeros=1073741824:m.bin" ARGS --module m.bin ${small}
      MESSAGE "it is no 64-bit ELF module file")
  endif()
endif()
# The entry point is code inside the module's own image: a name the loader
# finds elsewhere (natively dlsym searches the module's dependencies too),
# data, or a forwarder to another module is refused.
foreach(function exit malloc system raise)
  if(WIN32)
    set(refusal "does not export its entry point '${function}'")
  else()
    set(refusal "names '${function}' as its entry point, which is no code of its own: the loader finds it in '[^']*', not in the module file")
  endif()
  timepiece_cli_case(entry_point_${function} EXIT 3
    PREPARE "craft:entry=${function}:m.bin" ARGS --module m.bin ${small} MESSAGE "${refusal}")
endforeach()
timepiece_cli_case(entry_point_is_data EXIT 3
  PREPARE "craft:entry=EntryPointData:m.bin:odd" ARGS --module m.bin ${small}
  MESSAGE "names 'EntryPointData' as its entry point, which is no code of its own: (in the module file it is data \\(an object\\), not a function|its address lies in section '.rdata', which holds no code)")
if(WIN32)
  timepiece_cli_case(entry_point_is_a_forwarder EXIT 3
    PREPARE "craft:entry=EntryPointFwd:m.bin:odd" ARGS --module m.bin ${small}
    MESSAGE "names 'EntryPointFwd' as its entry point, which is no code of its own: the module forwards it to 'KERNEL32.Sleep'")
endif()

# A file that is there but made for another machine: glibc says "No such
# file or directory" of it; the line says the file is there, and why.
if(WIN32)
  set(refusal "is not an effect module: it is no Windows module file \\(Windows error 193")
else()
  set(refusal "cannot load '[^']*m.bin': the file is there, but it is made for another machine \\(ELF machine 183; this program runs as machine [0-9]+\\)")
endif()
timepiece_cli_case(made_for_another_machine EXIT 3
  PREPARE "craft:machine=183:m.bin" ARGS --module m.bin ${small} MESSAGE "${refusal}")

if(NOT TIMEPIECE_SANITIZE)
  # One image of 16384 x 16384 float pixels takes 4 GiB, beyond the limit
  # (Wine itself needs some of the 2 GiB).
  timepiece_cli_case(out_of_memory EXIT 6 LIMIT_KB 2097152
    ARGS --width 16384 --height 16384 --depth 32 --frames 1
    MESSAGE "out of memory while making the composition's images")
endif()

# Outputs: checked before the module is touched, never the module file,
# written whole or not at all; each refusal exits 5.
timepiece_cli_case(csv_is_the_module EXIT 5
  PREPARE "craft:copy:m.bin" ARGS --module m.bin --csv m.bin ${small}
  MESSAGE "cannot write --csv '[^']*m.bin': it is the module file")
timepiece_cli_case(svg_is_the_module EXIT 5
  PREPARE "craft:copy:m.bin" ARGS --module m.bin --svg ./m.bin ${small}
  MESSAGE "cannot write --svg '[^']*m.bin': it is the module file")
timepiece_cli_case(svg_in_no_folder EXIT 5
  ARGS --svg no-such-folder/chart.svg ${small}
  MESSAGE "cannot write --svg '[^']*chart.svg': its folder '[^']*no-such-folder' does not exist")
timepiece_cli_case(csv_is_a_folder EXIT 5
  ARGS --csv . ${small} MESSAGE "cannot write --csv '[^']*': it is a folder")
timepiece_cli_case(csv_and_svg_the_same EXIT 5
  ARGS --csv out.txt --svg out.txt ${small}
  MESSAGE "cannot write --svg '[^']*out.txt': it is the --csv file")
timepiece_cli_case(outputs_written EXIT 0
  ARGS --csv out.csv --svg out.svg ${small} WRITES out.csv out.svg
  STDOUT "per-frame figures written to [^\n]*out.csv\nchart drawn into [^\n]*out.svg\n$")
timepiece_cli_case(failed_run_keeps_the_old_output EXIT 3
  PREPARE "file:out.csv:the figures of an earlier run" "craft:list-version:m.bin"
  ARGS --module m.bin --csv out.csv ${small} MESSAGE "list version 7")
if(NOT WIN32)
  timepiece_cli_case(svg_is_a_link_to_the_module EXIT 5
    PREPARE "craft:copy:m.bin" "link:chart.svg:m.bin" ARGS --module m.bin --svg chart.svg ${small}
    MESSAGE "it is the module file")
endif()

# Two outputs that would land on one file are refused, by the platform's
# rules of names: under Windows case, trailing dots and spaces, / and \ are
# no difference; natively they are, and links are followed, a dangling one
# too. Any name of the module file is refused, a hard link's too.
if(WIN32)
  timepiece_cli_case(outputs_differ_in_case_only EXIT 5
    ARGS --csv a.csv --svg A.CSV ${small}
    MESSAGE "cannot write --svg '[^']*A.CSV': it is the --csv file")
  timepiece_cli_case(outputs_differ_in_a_trailing_dot EXIT 5
    PREPARE "dir:d" ARGS --csv d/a.csv --svg "D\\a.csv." ${small}
    MESSAGE "cannot write --svg '[^']*a.csv': it is the --csv file")
  timepiece_cli_case(module_in_capitals_as_output EXIT 5
    PREPARE "craft:copy:m.bin" ARGS --module m.bin --csv M.BIN ${small}
    MESSAGE "cannot write --csv '[^']*m.bin': it is the module file")
  timepiece_cli_case(module_with_backslashes_as_output EXIT 5
    PREPARE "dir:d" "craft:copy:d/m.bin" ARGS --module d/m.bin --svg ".\\d\\m.bin" ${small}
    MESSAGE "cannot write --svg '[^']*m.bin': it is the module file")
else()
  timepiece_cli_case(outputs_differ_in_case_only EXIT 0
    ARGS --csv a.csv --svg A.CSV ${small} WRITES a.csv A.CSV)
  timepiece_cli_case(a_dangling_link_onto_the_csv EXIT 5
    PREPARE "link:xl:x.csv" ARGS --csv x.csv --svg xl ${small}
    MESSAGE "cannot write --svg '[^']*x.csv': it is the --csv file")
  timepiece_cli_case(links_in_a_loop EXIT 5
    PREPARE "link:a:b" "link:b:a" ARGS --csv a ${small}
    MESSAGE "cannot write --csv 'a': its links run in a loop, or more than 40 deep")
endif()
timepiece_cli_case(a_hard_link_to_the_module EXIT 5
  PREPARE "craft:copy:m.bin" "hardlink:h.csv:m.bin" ARGS --module m.bin --csv h.csv ${small}
  MESSAGE "cannot write --csv '[^']*h.csv': it is the module file")

# An output given as a symbolic link is written through it: the file it names
# gets the figures, made when it is not there yet, and the link stays. (Wine
# shows a Windows program no link whose target is missing.)
timepiece_cli_case(a_link_to_a_file_is_written_through EXIT 0
  PREPARE "file:x.csv:an earlier run" "link:xl:x.csv" ARGS --csv xl ${small} WRITES x.csv
  STDOUT "per-frame figures written to [^\n]*x.csv\r?\n")
if(NOT WIN32)
  timepiece_cli_case(a_dangling_link_is_written_through EXIT 0
    PREPARE "dir:d" "link:xl:d/x.csv" ARGS --csv xl ${small} WRITES d/x.csv
    STDOUT "per-frame figures written to [^\n]*d/x.csv\n")
endif()

# An output that is the run's own report or messages is refused.
if(NOT WIN32)
  foreach(name report.txt /proc/self/fd/1 /dev/stdout)
    string(MAKE_C_IDENTIFIER "${name}" id)
    string(REGEX REPLACE "^_+" "" id "${id}")
    timepiece_cli_case(csv_is_standard_output_${id} EXIT 5 STDOUT_FILE report.txt
      ARGS --csv ${name} ${small}
      MESSAGE "cannot write --csv '[^']*': it is standard output, which carries this run's report")
  endforeach()
  timepiece_cli_case(svg_is_standard_error EXIT 5 ARGS --svg /dev/stderr ${small}
    MESSAGE "cannot write --svg '/dev/stderr': it is standard error, which carries this run's messages")
endif()

# A device behind a path is no file: natively no regular file, under Wine a
# unix device seen through Z: (it failed only when the finished file was to
# take its name, after every frame).
if(WIN32)
  set(refusal "it is a device, not a file")
else()
  set(refusal "it is not a regular file")
endif()
timepiece_cli_case(a_device_file_as_output EXIT 5 ARGS --csv /dev/null ${small}
  MESSAGE "cannot write --csv '[^']*null': ${refusal}")

# Windows device names and the \\?\ and \\.\ forms are refused before
# anything is loaded; natively they are plain names.
if(WIN32)
  foreach(device NUL CON aux.csv "nul .txt" COM1 LPT9.log CONOUT$)
    string(MAKE_C_IDENTIFIER "${device}" id)
    string(REGEX REPLACE "[ .].*" "" shown "${device}")
    string(TOUPPER "${shown}" shown)
    string(REPLACE "$" "\\$" shown "${shown}")
    string(REPLACE "$" "\\$" pattern "${device}")
    timepiece_cli_case(device_as_output_${id} EXIT 5 ARGS --csv "${device}" ${small}
      MESSAGE "cannot write --csv '${pattern}': it is the Windows device ${shown}, not a file")
  endforeach()
  foreach(raw "question://?/C:/x.csv" "dot:\\\\.\\C:\\x.csv")
    string(REGEX MATCH "^[a-z]+" id "${raw}")
    string(REGEX REPLACE "^[a-z]+:" "" raw "${raw}")
    timepiece_cli_case(raw_path_as_output_${id} EXIT 5 ARGS --svg "${raw}" ${small}
      MESSAGE "cannot write --svg '[^']*': it is a path of the [^ ]+ or [^ ]+ form, which goes past the rules by which Windows reads names")
  endforeach()
  timepiece_cli_case(device_as_module EXIT 3 ARGS --module NUL ${small}
    MESSAGE "cannot read module file 'NUL': it is the Windows device NUL, not a file")
  timepiece_cli_case(raw_path_as_module EXIT 3 ARGS --module "//?/C:/m.aex" ${small}
    MESSAGE "cannot read module file '//\\?/C:/m.aex': it is a path of the")
else()
  timepiece_cli_case(device_names_are_plain_names_natively EXIT 0
    ARGS --csv aux.csv --svg NUL ${small} WRITES aux.csv NUL)
endif()

# Arguments and paths are Unicode from end to end: read from the wide
# command line under Windows, opened with the wide file APIs, and shown as
# given. (Wine hands a program UTF-8 arguments as wide text only under a
# UTF-8 locale.)
set(utf8 "LC_ALL=C.UTF-8")
timepiece_cli_case(unicode_module_and_output EXIT 0 ENV ${utf8}
  PREPARE "dir:日本" "module:日本/モジュール.bin"
  ARGS --module 日本/モジュール.bin --csv 日本/図.csv --svg 日本/図.svg ${small}
  WRITES 日本/図.csv 日本/図.svg
  STDOUT "^module: [^\n]*日本[/\\\\]モジュール.bin\r?\n.*per-frame figures written to [^\n]*日本[/\\\\]図.csv\r?\nchart drawn into [^\n]*日本[/\\\\]図.svg\r?\n$")
timepiece_cli_case(unicode_module_missing EXIT 3 ENV ${utf8} ARGS --module 日本/無い.bin ${small}
  MESSAGE "cannot read module file '[^']*日本[/\\\\]無い.bin': No such file or directory")
timepiece_cli_case(unicode_output_in_no_folder EXIT 5 ENV ${utf8} ARGS --csv 無い/図.csv ${small}
  MESSAGE "cannot write --csv '[^']*無い[/\\\\]図.csv': its folder '[^']*無い' does not exist")
timepiece_cli_case(full_width_digits_are_no_number EXIT 2 ENV ${utf8} ARGS --frames ２
  MESSAGE "--frames needs a whole number from 1 to 100000000 in decimal digits, not '２'")

# A crashing module: the command it was running, exit 7, no output left.
timepiece_cli_case(crash_in_render EXIT 7
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_CRASH=24:segv"
  ARGS --module ${crashing_name} --csv out.csv ${small}
  MESSAGE "the module crashed during PF_Cmd_SMART_RENDER of instance 'Stop' \\((SIGSEGV|exception 0xC0000005), an invalid memory access\\)")
timepiece_cli_case(crash_in_global_setup EXIT 7
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_CRASH=1:trap"
  ARGS --module ${crashing_name} ${small}
  MESSAGE "the module crashed during PF_Cmd_GLOBAL_SETUP \\((SIGILL|exception 0xC000001D), an illegal instruction\\)")
if(WIN32)
  # The Windows loader catches a crash of the module's start-up code itself.
  timepiece_cli_case(crash_while_loading EXIT 3
    PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_CRASH=load:segv"
    ARGS --module ${crashing_name} --svg out.svg ${small}
    MESSAGE "cannot load '[^']*${crashing_name}': Windows error 998")
else()
  timepiece_cli_case(crash_while_loading EXIT 7
    PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_CRASH=load:segv"
    ARGS --module ${crashing_name} --svg out.svg ${small}
    MESSAGE "the module crashed in its start-up code, while the host loaded it \\(SIGSEGV, an invalid memory access\\)")
endif()

# However the module ends its process, in its child process of its own: one
# line naming the command, a status of the table's, no temporary file left,
# and what was printed before kept (standard output is a file here).
function(timepiece_ending_case name)
  cmake_parse_arguments(ARG "" "CRASH;EXIT;MESSAGE" "" ${ARGN})
  # Until the module is loaded nothing is printed; from then on, the report.
  if(ARG_CRASH MATCHES "^load:")
    set(printed "^$")
  else()
    set(printed "^module: [^\n]*${crashing_name}\n")
  endif()
  timepiece_cli_case(${name} EXIT ${ARG_EXIT}
    PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_CRASH=${ARG_CRASH}"
    ARGS --module ${crashing_name} --csv out.csv --svg out.svg --timeout 0.5 ${small}
    STDOUT "${printed}" MESSAGE "${ARG_MESSAGE}")
endfunction()
set(in_render "during PF_Cmd_SMART_RENDER of instance 'Stop'")
set(in_setup "during PF_Cmd_GLOBAL_SETUP")
set(loading "in its start-up code, while the host loaded it")
timepiece_ending_case(module_calls_exit CRASH 1:exit EXIT 8
  MESSAGE "the module ended the process ${in_setup} \\(exit status 5\\)")
timepiece_ending_case(module_calls_quick_exit CRASH 24:quick-exit EXIT 8
  MESSAGE "the module ended the process ${in_render} \\(exit status 6\\)")
timepiece_ending_case(module_calls_exit_while_loading CRASH load:exit EXIT 8
  MESSAGE "the module ended the process ${loading} \\(exit status 5\\)")
timepiece_ending_case(module_aborts CRASH 24:abort EXIT 7
  MESSAGE "the module crashed ${in_render} \\((SIGABRT, an abort|abort)\\)")
timepiece_ending_case(module_overflows_its_stack CRASH 24:stack EXIT 7
  MESSAGE "the module crashed ${in_render} \\((SIGSEGV, an invalid memory access|exception 0xC00000FD, a stack overflow)\\)")
timepiece_ending_case(module_throws CRASH 24:throw EXIT 7
  MESSAGE "an exception left the module ${in_render}")
timepiece_ending_case(module_loops CRASH 1:loop EXIT 9
  MESSAGE "the module ran for more than 0.5 s of its own time ${in_setup}; it was stopped")
timepiece_ending_case(module_loops_while_loading CRASH load:loop EXIT 9
  MESSAGE "the module ran for more than 0.5 s of its own time ${loading}; it was stopped")
if(WIN32)
  timepiece_ending_case(module_raises_a_signal CRASH 24:raise EXIT 8
    MESSAGE "the module ended the process ${in_render} \\(exit status 3\\)")
  timepiece_ending_case(module_calls_exit_process CRASH 1:end-process EXIT 8
    MESSAGE "the module ended the process ${in_setup} \\(exit status 5\\)")
  timepiece_ending_case(module_calls_terminate_process CRASH 24:terminate-process EXIT 8
    MESSAGE "the module ended the process ${in_render} \\(exit status 6\\)")
else()
  timepiece_ending_case(module_raises_a_signal CRASH 24:raise EXIT 8
    MESSAGE "the module ended the process ${in_render} \\(SIGTERM\\)")
endif()
# Under the loader's lock too.
timepiece_ending_case(module_overflows_its_stack_while_loading CRASH load:stack EXIT 7
  MESSAGE "the module crashed ${loading} \\((SIGSEGV, an invalid memory access|exception 0xC00000FD, a stack overflow)\\)")
# A write past the end of an image, or into an input, faults at once, in the
# command that makes it, and says which image it was.
set(in_start "during PF_Cmd_SMART_RENDER of instance 'Start'")
set(access_violation "(SIGSEGV|exception 0xC0000005), an invalid memory access")
timepiece_ending_case(module_writes_past_its_output CRASH 24:write-past-output EXIT 7
  MESSAGE "the module crashed ${in_start} \\(${access_violation}: an access past the end of the output of 'Start'\\)")
timepiece_ending_case(module_writes_into_its_input CRASH 24:write-input EXIT 7
  MESSAGE "the module crashed ${in_start} \\(${access_violation}: a write into the pixels of 'layer', an input it may only read\\)")
# The time limit counts the module's own time only: an effect of a second
# between Start and Stop runs inside the Stop's input checkout, the host's time.
timepiece_cli_case(time_limit_leaves_out_the_hosts_time EXIT 0
  ARGS --frames 1 --width 16 --height 8 --effect busy --busy-ms 1000 --timeout 0.5)
timepiece_cli_case(time_limit_needs_seconds EXIT 2 ARGS --timeout 0
  MESSAGE "--timeout needs a number of seconds above 0 and up to 86400 in decimal digits, not '0'")

# A render that returns no error but draws no Info text says so: it is no
# "error 0". The crashing module, left alone, draws nothing.
timepiece_cli_case(render_draws_no_info_text EXIT 1
  PREPARE "crashing:${crashing_name}" ARGS --module ${crashing_name} ${small}
  STDOUT "\nframe 1: the render returned no error, but the Stop instance drew no Info text\r?\nframe 2: the render returned no error, but the Stop instance drew no Info text\r?\n")

# The effect's names the host shows cannot be empty.
timepiece_cli_case(empty_effect_name EXIT 3
  PREPARE "craft:empty=name:m.bin" ARGS --module m.bin ${small}
  MESSAGE "is no effect a host can load: its effect name \\('name'\\) is empty")
timepiece_cli_case(empty_category EXIT 3
  PREPARE "craft:empty=catg:m.bin" ARGS --module m.bin ${small}
  MESSAGE "is no effect a host can load: its category \\('catg'\\) is empty")

# A module command that returns an error: set-up exits 4, a frame or a
# scenario step that fails exits 1 and says which failed with what.
timepiece_cli_case(global_setup_fails EXIT 4
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_RETURN=1:7"
  ARGS --module ${crashing_name} --csv out.csv ${small}
  MESSAGE "the module's global set-up failed with error 7")
timepiece_cli_case(params_setup_fails EXIT 4
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_RETURN=4:7"
  ARGS --module ${crashing_name} --csv out.csv ${small}
  MESSAGE "the module's parameter set-up failed with error 7")
timepiece_cli_case(num_params_beyond_the_parameters EXIT 4
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_NUM_PARAMS=1000"
  ARGS --module ${crashing_name} ${small}
  MESSAGE "the module's parameter set-up declares 1000 parameters \\(num_params, the input layer counted\\), but added 0 \\(1 with the input layer\\)")
timepiece_cli_case(a_frame_fails EXIT 1
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_RETURN=24:512"
  ARGS --module ${crashing_name} --csv out.csv ${small} WRITES out.csv
  STDOUT "\nframe 1: the render failed with error 512\r?\nframe 2: the render failed with error 512\r?\n.*  2 frames failed\r?\n")
timepiece_cli_case(a_scenario_step_fails EXIT 1
  PREPARE "crashing:${crashing_name}" ENV "TIMEPIECE_RETURN=23:512"
  ARGS --module ${crashing_name} --scenario nested --busy-ms 0.1
  STDOUT "\nfailed: the pre-render of Stop \\(no Start\\) failed with error 512\r?\n")
timepiece_cli_case(a_scenario_stop_draws_no_reading EXIT 1
  PREPARE "crashing:${crashing_name}"
  ARGS --module ${crashing_name} --scenario nested --busy-ms 0.1
  STDOUT "\nfailed: the render of Stop \\(no Start\\) in 'A: frame 1' returned no error, but it drew no Info text\r?\n")

# Each option once; an output needs a name.
timepiece_cli_case(repeated_option EXIT 2 ARGS --frames 2 --width 16 --frames 3
  MESSAGE "--frames is given more than once \\(see --help\\)")
timepiece_cli_case(repeated_flag EXIT 2 ARGS --quiet ${small} --quiet
  MESSAGE "--quiet is given more than once")
timepiece_cli_case(csv_without_a_name EXIT 2 ARGS --csv <empty> ${small}
  MESSAGE "--csv needs a file name, not an empty one \\(see --help\\)")
timepiece_cli_case(svg_without_a_name EXIT 2 ARGS ${small} --svg <empty>
  MESSAGE "--svg needs a file name, not an empty one")

# One grammar of numbers: decimal digits, a point where milliseconds allow it.
# An option given a number in any other form says what it needs.
function(timepiece_number_case)
  cmake_parse_arguments(ARG "" "OPTION;VALUE" "" ${ARGN})
  string(MAKE_C_IDENTIFIER "${ARG_OPTION}_${ARG_VALUE}" id)
  timepiece_cli_case(number_${id} EXIT 2 ARGS --${ARG_OPTION} ${ARG_VALUE}
    MESSAGE "--${ARG_OPTION} needs a [a-z ]+ from [0-9]+ to [0-9]+ in decimal digits, not '")
endfunction()
timepiece_number_case(OPTION frames VALUE 0x10)
timepiece_number_case(OPTION busy-ms VALUE 0x10)
timepiece_number_case(OPTION busy-ms VALUE 1e3)
timepiece_number_case(OPTION busy-ms VALUE .5)
timepiece_number_case(OPTION width VALUE +8)
timepiece_number_case(OPTION busy-ms VALUE inf)
timepiece_cli_case(number_with_a_point EXIT 0
  ARGS --frames 2 --width 16 --height 8 --effect busy --busy-ms 0.25)

# Scenarios.
timepiece_cli_case(scenario_list EXIT 0 ARGS --scenario list
  STDOUT "^cached-input +[^\n]+\nbounds-only +[^\n]+\nnested +[^\n]+\ninterleaved +[^\n]+\nmulti-frame +[^\n]+\n$")
timepiece_cli_case(scenario_list_takes_no_module EXIT 2 ARGS --scenario list --module /missing
  MESSAGE "--scenario list names the scenarios and takes no other option, not --module \\(see --help\\)")
timepiece_cli_case(scenario_list_after_a_module EXIT 2 ARGS --module /missing --scenario list
  MESSAGE "--scenario list names the scenarios and takes no other option, not --module")
timepiece_cli_case(scenario_takes_no_csv EXIT 2 ARGS --scenario nested --csv out.csv
  MESSAGE "--scenario renders frames of its own; it does not take --csv")
timepiece_cli_case(scenario_unknown EXIT 2 ARGS --scenario frobnicate
  MESSAGE "--scenario is 'list' or the name of a scenario, not 'frobnicate'")
foreach(scenario cached-input bounds-only nested interleaved multi-frame)
  timepiece_cli_case(scenario_${scenario} EXIT 0 ARGS --scenario ${scenario} --busy-ms 1
    STDOUT "\nstep +host rendered +module ms +host ms +should ms +verdict +held +note\n.*exact.*global set-down: nothing left behind")
endforeach()

# The manual's table of exit statuses and synopsis are the help's.
add_test(NAME cli_readme_exit_statuses_are_the_help_s
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>" "-DEMULATOR=${cli_emulator}"
          -DDOC=${PROJECT_SOURCE_DIR}/docs/timepiece-host.md
          -P ${CMAKE_CURRENT_LIST_DIR}/exit_status_table.cmake)
set_tests_properties(cli_readme_exit_statuses_are_the_help_s PROPERTIES LABELS cli)
add_test(NAME cli_readme_synopsis_names_the_help_s_options
  COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:timepiece-host>" "-DEMULATOR=${cli_emulator}"
          -DDOC=${PROJECT_SOURCE_DIR}/docs/timepiece-host.md
          -P ${CMAKE_CURRENT_LIST_DIR}/usage_synopsis.cmake)
set_tests_properties(cli_readme_synopsis_names_the_help_s_options PROPERTIES LABELS cli)
add_test(NAME readme_says_what_the_guide_says_of_a_reading
  COMMAND ${CMAKE_COMMAND} -DGUIDE=${PROJECT_SOURCE_DIR}/packaging/README.txt.in
          -DDOC=${PROJECT_SOURCE_DIR}/docs/readings.md
          -P ${CMAKE_CURRENT_LIST_DIR}/guide_section.cmake)
set_tests_properties(readme_says_what_the_guide_says_of_a_reading PROPERTIES LABELS cli)

# An interrupted run ends with the status the table gives it, natively.
if(NOT WIN32)
  foreach(signal HUP:129 INT:130 TERM:143)
    string(REPLACE ":" ";" signal "${signal}")
    list(GET signal 0 name)
    list(GET signal 1 status)
    add_test(NAME cli_interrupted_by_sig${name}
      COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/interrupted_run.sh $<TARGET_FILE:timepiece-host>
              ${CMAKE_CURRENT_BINARY_DIR}/cli/interrupted_by_sig${name} ${name} ${status})
    set_tests_properties(cli_interrupted_by_sig${name} PROPERTIES LABELS cli TIMEOUT 60)
  endforeach()
  add_test(NAME cli_an_ignored_hangup_stays_ignored
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/ignored_hangup.sh $<TARGET_FILE:timepiece-host>
            ${CMAKE_CURRENT_BINARY_DIR}/cli/an_ignored_hangup)
  set_tests_properties(cli_an_ignored_hangup_stays_ignored PROPERTIES LABELS cli TIMEOUT 60)
endif()
