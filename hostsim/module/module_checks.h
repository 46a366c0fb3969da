// The checks a host makes of an effect module before and at set-up: that its
// property list reads as the host reads it, that it carries what an effect
// needs, and that global set-up declares the version and flags the list
// declares. Each problem is one line; no problems, an empty list.
//
// Each rule of the module file is noted beside its check, marked [host] or
// [ours] as src/host/host_interface.h marks the rules of the interface.
#pragma once

#include <string>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/module/property_list_reader.h"

namespace hostsim {

// The list's header and every value of a known key, read as the host reads
// them.
// [host] The list is in the Windows form: first word 1, list version 0.
// [host] A Pascal string's length byte fits its value; a C string ends in a
//        zero inside its value.
// [ours] Codes and 32-bit numbers take 4 bytes, "eINF" 2 or 4; a key of the
//        host's vendor appears once; other vendors' properties are passed over.
std::vector<std::string> PropertyListProblems(const PropertyList& list);

// What an effect's list must carry beyond its kind.
// [ours] "name", "catg", "eMNA", "ePVR" (major version 2), "eSVR",
//        "eVER", "eGLO" and "eGL2"; "name" and "catg" are not empty.
std::vector<std::string> EffectListProblems(const PropertyList& list);

// Every value that global set-up declared in `declared` otherwise than the list.
// [host] Set-up declares the version and flags ("eVER", "eGLO", "eGL2") that
//        the list declares.
std::vector<std::string> SetupDisagreements(const PropertyList& list, const PF_OutData& declared);

// What is wrong with the parameter count (PF_OutData::num_params) that
// parameter set-up declared when it added `added` parameters, or nothing: a
// count beyond those added and the input layer would have the host read
// parameters that are not there, and one below zero counts nothing at all.
std::string ParameterCountProblem(A_long num_params, std::size_t added);

// Problems joined into the one line a message shows.
std::string JoinProblems(const std::vector<std::string>& problems);

}  // namespace hostsim
