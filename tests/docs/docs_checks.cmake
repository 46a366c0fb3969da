# The checks of the docs, each run on the project's tree and, as a test of
# the check itself, on a small tree of its own (tests/docs/SCRIPT_fixture)
# whose faults it must name.

# SCRIPT (tests/docs/SCRIPT.cmake) as the test NAME on the project's tree,
# with the -D settings of ARGS; and as FIXTURE_TEST on its fixture, with
# those of FIXTURE_ARGS, passing when the check's output holds each of
# FAULTS in turn, one after the other (JOIN: what may stand between two,
# nothing unless given).
function(timepiece_docs_check script)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "NAME;FIXTURE_TEST;JOIN" "ARGS;FIXTURE_ARGS;FAULTS")
  set(check_script ${CMAKE_CURRENT_SOURCE_DIR}/docs/${script}.cmake)
  add_test(NAME ${check_NAME}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} ${check_ARGS} -P ${check_script})
  set_tests_properties(${check_NAME} PROPERTIES LABELS docs)
  list(JOIN check_FAULTS "${check_JOIN}" faults)
  add_test(NAME ${check_FIXTURE_TEST}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR}/docs/${script}_fixture
            ${check_FIXTURE_ARGS} -P ${check_script})
  set_tests_properties(${check_FIXTURE_TEST} PROPERTIES LABELS docs
    PASS_REGULAR_EXPRESSION "${faults}")
endfunction()

# Every relative link of the README, of docs/ and of the rooms' READMEs leads
# to a file and a heading that are there.
# The check itself, on a small tree of broken links: it names each missing
# file and heading, a line each, and nothing it must not (links in code,
# links out of the tree, a repeated heading's "-1").
timepiece_docs_check(doc_links
  NAME docs_links_lead_somewhere
  FIXTURE_TEST docs_link_check_names_each_broken_link
  FAULTS
    "5 of 12 links in 3 files lead nowhere:\n\n"
    " +README.md:6: \\(docs/missing.md\\) leads to no file: docs/missing.md\n"
    " +README.md:6: \\(docs/guide.md#no-such-heading\\) names no heading of docs/guide.md: #no-such-heading\n"
    " +docs/guide.md:4: \\(#nowhere\\) names no heading of docs/guide.md: #nowhere\n"
    " +docs/guide.md:4: \\(notes.txt#notes\\) names an anchor in a file that is no Markdown\n"
    " +hostsim/room/README.md:3: \\(../../docs/gone.md\\) leads to no file: ../../docs/gone.md\n")

# Each room's README names every file of its room, and no file that is not
# there.
# The check itself, on a small tree of rooms: it names a room with no README,
# each name of a file that is not there (of the room, of a room beside it,
# of the tree), a pattern, and each file no README names (a .h, a .cpp, any
# other file, a folder, one named only in a fenced block), a line each; and
# nothing it must not (a name in a span that goes on to the next line, a
# folder of src/ without a README).
timepiece_docs_check(room_files
  NAME docs_rooms_readmes_name_their_files
  FIXTURE_TEST docs_room_file_check_names_each_fault
  FAULTS
    "11 faults in the READMEs of 3 rooms:\n\n"
    " +hostsim/bare/ has no README.md to name its files\n"
    " +hostsim/room/README.md:4: `gone.cpp` names hostsim/room/gone.cpp, which is not there\n"
    " +hostsim/room/README.md:5: `good/gone.h` names hostsim/good/gone.h, which is not there\n"
    " +hostsim/room/README.md:5: `src/told/gone.h` names src/told/gone.h, which is not there\n"
    " +hostsim/room/README.md:6: `\\*_posix.cpp` is a pattern, which names no file: name each file it stands for\n"
    " +hostsim/room/README.md names no `fenced.h`, which is in hostsim/room/\n"
    " +hostsim/room/README.md names no `notes.txt`, which is in hostsim/room/\n"
    " +hostsim/room/README.md names no `sub/`, which is in hostsim/room/\n"
    " +hostsim/room/README.md names no `unnamed.cpp`, which is in hostsim/room/\n"
    " +src/told/README.md:3: `missing.h` names src/told/missing.h, which is not there\n"
    " +src/told/README.md names no `told.cpp`, which is in src/told/\n *\n")

# Every command of the docs names a program a user can run as written: the
# project's own bare only where the docs' one PATH setting covers it.
# The check itself, on a small tree whose commands it must name, a line
# each, and no other (a program's name alone, a module, a line a tool
# printed, a script that may be executed, a file that links to the setting).
timepiece_docs_check(doc_commands
  NAME docs_commands_run_as_written
  FIXTURE_TEST docs_command_check_names_each_unrunnable_command
  ARGS -DBIN=$<TARGET_FILE_DIR:timepiece-host>
  FIXTURE_ARGS -DBIN=${CMAKE_CURRENT_SOURCE_DIR}/docs/doc_commands_fixture/bin
  FAULTS
    "7 commands in the docs a user cannot run as written:\n\n"
    " +README.md:3: `tool --go`: tool is on no user's PATH: write it as build/native/bin/tool, or link to the PATH setting \\(docs/manual.md#running-it\\)\n"
    " +README.md:7: `bash scripts/missing`: bash runs scripts/missing, which is no file of the tree\n"
    " +README.md:8: `scripts/plain --x`: scripts/plain may not be executed: run it with bash, or make it executable\n"
    " +README.md:11: `build/other/bin/tool`: build/other is the folder of no preset\n"
    " +README.md:12: `build/native/bin/nothing --x`: the build makes no program build/native/bin/nothing\n"
    " +README.md:14: `no-such-program-anywhere --x`: no-such-program-anywhere is not on the PATH [^\n]*\n"
    " +docs/uncovered.md:4: `tool --go`: tool is on no user's PATH[^\n]*\n *\n")

# Every table of the lock rules in the docs names the rules --lock offers, as
# the rules' one table has them, and no other.
# The check itself, on docs that lack a rule, name one the program lacks, and
# hold a row twice: it names each (whatever else a rule added later to the
# table is missing there).
timepiece_docs_check(lock_rule_tables
  NAME docs_lock_rule_tables_are_the_program_s
  FIXTURE_TEST docs_lock_rule_check_names_each_wrong_table
  JOIN ".*"
  FAULTS
    "the docs' tables of the lock rules differ from the rules' table:"
    "docs/timepiece-host.md's list of the lock rules lacks a rule --lock offers: call"
    "docs/timepiece-host.md's list of the lock rules names a rule --lock does not offer: frobnicate\n"
    "docs/readings.md's list of the multi-frame readings names a rule --lock does not offer: none\n"
    "docs/readings.md's table of readings has 2 rows of span sequential\n"
    "docs/readings.md's table of readings has no row of instance sequential\n"
    "packaging/README.txt.in's table of readings lacks a rule --lock offers: instance")

# docs/readings.md has a section of each scenario --scenario list names, as
# the scenarios' one table has them, once, and none of another.
# The check itself, on a readings.md with a scenario's section twice, one of
# a scenario the program lacks, and none of the others (whatever scenario is
# added later to the table is missing there too): it names each.
timepiece_docs_check(scenario_sections
  NAME docs_scenario_sections_are_the_program_s
  FIXTURE_TEST docs_scenario_section_check_names_each_fault
  JOIN ".*"
  FAULTS
    "the scenarios' sections differ from the scenarios' table:"
    "docs/readings.md has 2 sections of cached-input\n"
    "docs/readings.md has no section of a scenario the program has: bounds-only, nested, "
    "docs/readings.md has a section of a scenario the program lacks: frobnicate\n")
