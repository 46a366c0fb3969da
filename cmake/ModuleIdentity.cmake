# Reads what the build needs of the module's identity from the one header
# that declares it, src/host/module_identity.h: the effect's name, its
# category, and its version as major.minor.fix. Sets TIMEPIECE_EFFECT_NAME,
# TIMEPIECE_EFFECT_CATEGORY, TIMEPIECE_VERSION and the name of the package,
# TIMEPIECE_PACKAGE_FILE_NAME. The PackageIdentityTest holds them to what the
# built module itself declares.
set(identity_header ${CMAKE_CURRENT_LIST_DIR}/../src/host/module_identity.h)
file(READ ${identity_header} identity)

foreach(field NAME CATEGORY)
  if(NOT identity MATCHES "EFFECT_${field}\\[\\] = \"([^\"]+)\";")
    message(FATAL_ERROR "module_identity.h: EFFECT_${field} not found")
  endif()
  set(TIMEPIECE_EFFECT_${field} "${CMAKE_MATCH_1}")
endforeach()

if(NOT identity MATCHES "EFFECT_VERSION\\{([0-9]+), ([0-9]+), ([0-9]+),")
  message(FATAL_ERROR "module_identity.h: EFFECT_VERSION{major, minor, fix, ...} not found")
endif()
set(TIMEPIECE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
set(TIMEPIECE_PACKAGE_FILE_NAME "${TIMEPIECE_EFFECT_NAME}-${TIMEPIECE_VERSION}-win64")

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${identity_header})
unset(identity)
unset(identity_header)
