# What the checks of a document against --help read, for the scripts that
# include this: timepiece-host's --help as `help` (its text, carriage returns
# dropped) and the document DOC as `doc_lines` (a list item a line). A
# semicolon in either is written "<semicolon>", so that CMake's lists do not
# split on it. Takes PROGRAM, DOC and EMULATOR (its words joined by "|") as
# the including script does.
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --help OUTPUT_VARIABLE help ERROR_VARIABLE said
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  # What the program, or the emulator that ran it, said of it.
  message(FATAL_ERROR "--help exited ${status}, and said on standard error:\n${said}")
endif()
string(REPLACE "\r" "" help "${help}")
string(REPLACE ";" "<semicolon>" help "${help}")

file(READ "${DOC}" doc)
string(REPLACE ";" "<semicolon>" doc "${doc}")
string(REPLACE "\n" ";" doc_lines "${doc}")
