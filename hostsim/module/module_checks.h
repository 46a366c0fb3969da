// The checks a host makes of an effect module before and at set-up: that its
// property list reads as the host reads it, that it carries what an effect
// needs, and that global set-up declares the version and flags the list
// declares. Each problem is one line; no problems, an empty list.
//
// Which of these are rules a host is known to hold a module to, and which are
// this simulator's own assumptions, is noted in src/host/host_interface.h.
#pragma once

#include <string>
#include <vector>

#include "host/host_interface.h"
#include "hostsim/module/property_list_reader.h"

namespace hostsim {

// The list's header and every value of a known key, read as the host reads
// them: the Windows form (first word 1, list version 0), four-byte codes and
// numbers, Pascal strings whose length byte fits the value, C strings with
// their terminator, each key once.
std::vector<std::string> PropertyListProblems(const PropertyList& list);

// What an effect's list must carry beyond its kind: its names, category,
// entry point, versions and flags.
std::vector<std::string> EffectListProblems(const PropertyList& list);

// Every value that global set-up declared in `declared` otherwise than the list.
std::vector<std::string> SetupDisagreements(const PropertyList& list, const PF_OutData& declared);

// What is wrong with the parameter count (PF_OutData::num_params) that
// parameter set-up declared when it added `added` parameters, or nothing: a
// count beyond those added and the input layer would have the host read
// parameters that are not there.
std::string ParameterCountProblem(A_long num_params, std::size_t added);

// Problems joined into the one line a message shows.
std::string JoinProblems(const std::vector<std::string>& problems);

}  // namespace hostsim
