# The user's guide in the package, README.txt, made from the build's own
# facts: packaging/README.txt.in, with the passages that depend on what the
# module was built against filled in from the two sets below. A module built
# against our declarations gets the first; one built against a header that
# TIMEPIECE_HOST_INTERFACE names, which is to include the host's SDK, gets
# the second, which names that header (its file name, not its path) in the
# guide's first lines, and speaks to such a module when it comes to
# installing it. The package's name tells the two apart.
#
# packaging/CMakeLists.txt includes this, and so does the test that reads
# both guides (tests/host_interface/package_guide.cmake).

# The name of the package (and, with "-symbols", of its symbols archive):
# the identity's, and "-sdk" after it for a module built against HEADER, a
# header of the host's SDK (empty for our declarations).
function(timepiece_package_name identity_name header out)
  if(header STREQUAL "")
    set(${out} "${identity_name}" PARENT_SCOPE)
  else()
    set(${out} "${identity_name}-sdk" PARENT_SCOPE)
  endif()
endfunction()

# The passages of a guide for a module built against our declarations.
macro(timepiece_guide_passages_of_ours)
  set(TIMEPIECE_GUIDE_BUILT_AGAINST "")
  set(TIMEPIECE_GUIDE_INSTALLING [=[
Do not install this module into the host yet. It was built against the
project's own declarations of the host's plug-in interface, written from
what the module needs, not against the host's own SDK. The host's records
almost surely hold more fields, in another layout, so this module would
read and write the wrong memory inside the host: at best the host crashes
when the effect is applied, and takes your unsaved work with it. Install it
only once it has been built against the host's SDK, or once the interface
check shows no difference between the project's declarations and the SDK's
(see "Building for the host" below).

Once it has been built for the host:
]=])
  set(TIMEPIECE_GUIDE_STEPS [=[
1. Write a header, say sdk_interface.h, that includes the SDK's own headers
   of the effect records, the commands and the suites the module uses. The
   sources' docs/building-for-the-host.md lists every name it must declare.

2. The interface check. In the sources' folder, on Debian or Ubuntu:

     bash scripts/check-interface /path/to/sdk_interface.h
     bash scripts/check-interface /path/to/sdk_interface.h windows-clang

   (MinGW-w64's gcc, then clang.) It builds the interface report against
   that header, runs it under Wine, and prints every line in which it
   differs from interface-windows.txt, the report of the project's own
   declarations, once as the project has it and once as the SDK has it.
   It exits 0 when there is no difference.

   What a difference means: the module in this package would not work in
   the host. A field at another offset is memory it would read or write
   wrongly; a function at another position is a wrong function it would
   call; another value is a command or a code the two would not agree on.
   Do not install this module then; build it against the SDK instead.

3. Build the module and its package against the SDK:

     cmake --preset windows -B build/windows-sdk -DTIMEPIECE_HOST_INTERFACE=/path/to/sdk_interface.h
     cmake --build build/windows-sdk --target timepiece_package

   (--preset windows-clang -B build/windows-clang-sdk for clang.) The
   package is written to build/windows-sdk/package/, and its
   interface-windows.txt then reports the SDK's layout.
]=])
  set(TIMEPIECE_GUIDE_PROVEN_INTRO [=[
Proven, by the tests of the project that builds this module:
]=])
  set(TIMEPIECE_GUIDE_PROVEN_TAIL [=[
- The layout of the host's records that this module relies on, one fact a
  line, is in interface-windows.txt: the tests hold it equal to the layout
  the module was built against, and the build checks every number in it.
- This module is the very file the tests ran: it is stripped of its debug
  information right after it is linked, and tested stripped.
- Two builds of the same sources in different folders, at different times,
  give this module, this package and the symbols archive bit for bit.
- The same sources build with two compilers, gcc and clang, against
  MinGW-w64, and both modules pass the same tests; the one in this package
  was built with @TIMEPIECE_PACKAGE_COMPILER@.
]=])
  set(TIMEPIECE_GUIDE_NOT_PROVEN [=[
- The module is built against our own declarations of the host's plug-in
  interface (the commands, records, callbacks and suites it uses), not
  against headers from the host's maker. Our records hold only the fields
  the module uses, so their layout is almost surely not the host's: this is
  why it must not be installed as it is (see Installing). interface-windows.txt
  shows the project's layout, not the host's. Where our declarations and the
  host differ, no test here can show it: only the interface check against
  the host's SDK can.
]=])
endmacro()

# The passages of a guide for a module built against a header of the SDK.
macro(timepiece_guide_passages_of_the_sdk)
  set(TIMEPIECE_GUIDE_BUILT_AGAINST [=[
This module was built against the header

  @TIMEPIECE_HOST_INTERFACE_NAME@

which is to include the host SDK's own declarations of the plug-in
interface, and not against the project's own declarations.
interface-windows.txt in this folder is that header's layout.
]=])
  set(TIMEPIECE_GUIDE_INSTALLING [=[
Install this module only if the header named at the top of this guide
includes the host SDK's own headers, not the project's declarations or a
stand-in of your own, and only after the interface check against the same
header and folders (see "Building for the host" below). The report that
the check builds, build/<preset>-interface/interface/interface-windows.txt
in the sources' folder, must be this folder's interface-windows.txt, byte
for byte. Built against any declarations but the host's own, the module
reads and writes the wrong memory inside the host: at best the host
crashes when the effect is applied, and takes your unsaved work with it.

Once you have checked it:
]=])
  set(TIMEPIECE_GUIDE_STEPS [=[
1. Write a header, say sdk_interface.h, that includes the SDK's own headers
   of the effect records, the commands and the suites the module uses, as
   the SDK's folders of headers name them. The sources'
   docs/building-for-the-host.md lists every name it must declare, and the
   shapes the module needs of them.

2. The interface check. In the sources' folder, on Debian or Ubuntu:

     bash scripts/check-interface --include /path/to/sdk/headers /path/to/sdk_interface.h
     bash scripts/check-interface --include /path/to/sdk/headers /path/to/sdk_interface.h windows-clang

   (MinGW-w64's gcc, then clang; one --include for each of the SDK's
   folders.) It installs what is missing, builds the interface report and
   the module against that header, runs the report under Wine, and prints
   each fact in which the header differs from the project's own
   declarations, the two side by side. It exits 0 when there is no
   difference.

   What a difference means: the module built against the project's own
   declarations would not work in the host. A field at another offset is
   memory it would read or write wrongly; a function at another position is
   a wrong function it would call; another value is a command or a code the
   two would not agree on. This module, built against the header, is the
   one to install then.

3. Build the module and its package against the SDK, as this one was:

     bash scripts/package --interface /path/to/sdk_interface.h --include /path/to/sdk/headers

   (windows-clang at the end for clang.) The package is written to
   build/windows-sdk/package/ (build/windows-clang-sdk/package/), and its
   interface-windows.txt reports the header's layout. By hand:

     cmake --preset windows -B build/windows-sdk -DTIMEPIECE_HOST_INTERFACE=/path/to/sdk_interface.h -DTIMEPIECE_HOST_INCLUDE_DIRS=/path/to/sdk/headers
     cmake --build build/windows-sdk --target timepiece_package

   The MSVC build below takes -DTIMEPIECE_HOST_INCLUDE_DIRS in the same way.
]=])
  set(TIMEPIECE_GUIDE_PROVEN_INTRO [=[
Proven, by the tests of the project that builds this module, of the module
built from the same sources against the project's own declarations; this
module, built against the header named at the top of this guide, is not
that file:
]=])
  set(TIMEPIECE_GUIDE_PROVEN_TAIL [=[
- The layout of the host's records that this module relies on, one fact a
  line, is in interface-windows.txt: interface-report wrote it in the build
  of this module, against the same header.
- The same sources build with two compilers, gcc and clang, against
  MinGW-w64; this module was built with @TIMEPIECE_PACKAGE_COMPILER@.
]=])
  set(TIMEPIECE_GUIDE_NOT_PROVEN [=[
- No test has run this module. The project's host simulator lays the
  host's records out as the project's own declarations do, so its tests
  run only a module built against those. That the header it was built
  against includes the host's own SDK, and that its layout is the host's,
  no test here can show.
]=])
endmacro()

# Writes the guide from TEMPLATE into OUTPUT with Windows line ends, every
# one: it is read in Windows' text editor. HEADER is the header the module
# was built against, or empty for our declarations; the other facts are the
# variables the template names (TIMEPIECE_EFFECT_NAME, TIMEPIECE_VERSION,
# TIMEPIECE_EFFECT_CATEGORY, TIMEPIECE_PACKAGE_NAME and
# TIMEPIECE_PACKAGE_COMPILER).
function(timepiece_write_guide template output header)
  get_filename_component(TIMEPIECE_HOST_INTERFACE_NAME "${header}" NAME)
  if(header STREQUAL "")
    timepiece_guide_passages_of_ours()
  else()
    timepiece_guide_passages_of_the_sdk()
  endif()
  # Each passage takes the template's line of its placeholder: its own last
  # line end goes.
  foreach(passage BUILT_AGAINST INSTALLING STEPS PROVEN_INTRO PROVEN_TAIL NOT_PROVEN)
    string(CONFIGURE "${TIMEPIECE_GUIDE_${passage}}" text @ONLY)
    string(REGEX REPLACE "\n$" "" TIMEPIECE_GUIDE_${passage} "${text}")
  endforeach()
  # The first passage stands between the heading and the guide's first
  # paragraph, a blank line before and after it; without it, one blank line.
  if(NOT TIMEPIECE_GUIDE_BUILT_AGAINST STREQUAL "")
    set(TIMEPIECE_GUIDE_BUILT_AGAINST "\n${TIMEPIECE_GUIDE_BUILT_AGAINST}\n")
  endif()
  # configure_file ends the template's own lines as asked, and leaves the
  # line ends inside what it puts in as they are.
  foreach(passage BUILT_AGAINST INSTALLING STEPS PROVEN_INTRO PROVEN_TAIL NOT_PROVEN)
    string(REPLACE "\n" "\r\n" TIMEPIECE_GUIDE_${passage} "${TIMEPIECE_GUIDE_${passage}}")
  endforeach()
  configure_file("${template}" "${output}" @ONLY NEWLINE_STYLE CRLF)
endfunction()
