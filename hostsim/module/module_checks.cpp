/*
 * Checks what a module says of itself, in its property list and in what its set-up declares, and
 * puts each problem found into words. The checks keep no state and can run in any order; an empty
 * result means that nothing was found. The form of single values and the presence of the
 * properties an effect needs are checked apart, but from one table of keys, and the second check
 * leaves malformed values to the first. The others set the list and the parameter count beside
 * set-up's own figures.
 */
#include "hostsim/module/module_checks.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "hostsim/base/text.h"

namespace hostsim {

namespace {

// The Windows form of the list opens with this word and is of this version.
constexpr std::uint16_t WINDOWS_FORM_MARKER = 1;
constexpr std::uint32_t LIST_VERSION = 0;
// The major version of the effect properties that this host reads ("ePVR").
constexpr std::uint16_t PROPERTIES_MAJOR_VERSION = 2;

// How a value's bytes are laid out, which decides the length test that ValueProblem applies.
enum class ValueKind : std::uint8_t { Code, Word32, Word16, PascalString, CString };

struct KnownKey {
  std::string_view key;
  ValueKind kind;
  bool effect_needs;  // an effect's list must carry it
};

// Read twice: for the kind of a value that is present, and for the keys an effect's list must
// carry. A key marked false may be missing, but its value is still checked when it is there.
constexpr KnownKey KNOWN_KEYS[] = {
    {"kind", ValueKind::Code, true},         {"name", ValueKind::PascalString, true},
    {"catg", ValueKind::PascalString, true}, {"8664", ValueKind::CString, true},
    {"ePVR", ValueKind::Word32, true},       {"eSVR", ValueKind::Word32, true},
    {"eVER", ValueKind::Word32, true},       {"eINF", ValueKind::Word16, false},
    {"eGLO", ValueKind::Word32, true},       {"eGL2", ValueKind::Word32, true},
    {"eMNA", ValueKind::PascalString, true}, {"aeFL", ValueKind::Word32, false},
};

// The first character lies in the highest byte: 0x38 is '8', 0x42 'B', 0x49 'I' and 0x4D 'M'.
constexpr std::uint32_t VENDOR = 0x3842494DU;  // "8BIM"

std::string QuotedKey(std::uint32_t key) {
  return "'" + PrintableText(CodeToText(key)) + "'";
}

// What is wrong with one value of a known kind, or nothing.
std::string ValueProblem(const Property& property, ValueKind kind) {
  const std::size_t length = property.value.size();
  const std::string key = QuotedKey(property.key);
  switch (kind) {
    case ValueKind::Code:
    case ValueKind::Word32:
      if (length != 4) {
        return key + " holds " + std::to_string(length) + " bytes, not the 4 of its value";
      }
      break;
    case ValueKind::Word16:
      // Four bytes pass as well as two, though the message names only the two that the value
      // itself takes.
      if (length != 2 && length != 4) {
        return key + " holds " + std::to_string(length) + " bytes, not the 2 of its value";
      }
      break;
    case ValueKind::PascalString:
      // This has to come first: the test below reads the first byte and subtracts one from the
      // length, which would wrap round at zero.
      if (length == 0) {
        return key + " holds no length byte";
      }
      // The first byte counts the characters after it. In a value of 8 bytes a count of 7 just
      // fits and 8 is reported; a smaller count passes, so bytes left over at the end are allowed.
      if (property.value[0] > length - 1) {
        return "the length byte of " + key + " says " + std::to_string(property.value[0]) +
               " characters, but its value holds only " + std::to_string(length - 1);
      }
      break;
    case ValueKind::CString:
      // The zero may stand anywhere, so padding after it is allowed; an empty value has none and
      // is reported.
      if (std::find(property.value.begin(), property.value.end(), std::uint8_t{0}) ==
          property.value.end()) {
        return key + " holds no terminating zero";
      }
      break;
  }
  return {};
}

}  // namespace

std::vector<std::string> PropertyListProblems(const PropertyList& list) {
  std::vector<std::string> problems;
  // A wrong marker or version is noted without stopping, so one call also reports what is wrong
  // with the properties.
  if (list.marker != WINDOWS_FORM_MARKER) {
    problems.push_back("its first word is " + std::to_string(list.marker) + ", not " +
                       std::to_string(WINDOWS_FORM_MARKER) + " as in the Windows form");
  }
  if (list.version != LIST_VERSION) {
    problems.push_back("it is of list version " + std::to_string(list.version) +
                       ", and a host reads version " + std::to_string(LIST_VERSION) + " only");
  }
  std::set<std::uint32_t> seen;
  for (const Property& property : list.properties) {
    if (property.vendor != VENDOR) {
      continue;  // another vendor's property: the host passes over it
    }
    // Only the first property with a given key has its value checked; a repeat is reported as such
    // and passed over. Keys that the table lacks are held to this rule too, but to no other.
    if (!seen.insert(property.key).second) {
      problems.push_back(QuotedKey(property.key) + " appears more than once");
      continue;
    }
    for (const KnownKey& known : KNOWN_KEYS) {
      if (CodeFromText(known.key) == property.key) {
        if (std::string problem = ValueProblem(property, known.kind); !problem.empty()) {
          problems.push_back(std::move(problem));
        }
      }
    }
  }
  return problems;
}

std::vector<std::string> EffectListProblems(const PropertyList& list) {
  std::vector<std::string> problems;
  for (const KnownKey& known : KNOWN_KEYS) {
    if (known.effect_needs && list.Find(known.key) == nullptr) {
      problems.push_back("it has no '" + std::string(known.key) + "' property");
    }
  }
  // The names the host shows the user cannot be empty.
  for (const auto& [key, what] :
       {std::pair{"name", "effect name"}, std::pair{"catg", "category"}}) {
    // A missing property was reported by the loop above, and a value without even a length byte is
    // left to ValueProblem. What remains here is a name whose length byte is zero.
    if (const Property* named = list.Find(key);
        named != nullptr && !named->value.empty() && ValuePascalString(*named).empty()) {
      problems.push_back("its " + std::string(what) + " ('" + key + "') is empty");
    }
  }
  // The size is tested before the value is read; any other length is ValueProblem's to report.
  if (const Property* versions = list.Find("ePVR");
      versions != nullptr && versions->value.size() == 4 &&
      ValueUint16(*versions) != PROPERTIES_MAJOR_VERSION) {
    problems.push_back("its effect properties are of version " +
                       std::to_string(ValueUint16(*versions)) + ", and a host reads version " +
                       std::to_string(PROPERTIES_MAJOR_VERSION));
  }
  return problems;
}

std::vector<std::string> SetupDisagreements(const PropertyList& list, const PF_OutData& declared) {
  struct Pair {
    std::string_view key;
    std::string_view what;
    std::uint32_t declared;
  };
  // The flags are cast to unsigned so that they compare and print as bit patterns: with only the
  // top bit set, a negative 32-bit number becomes 0x80000000.
  const Pair pairs[] = {
      {"eVER", "version", declared.my_version},
      {"eGLO", "out flags", static_cast<std::uint32_t>(declared.out_flags)},
      {"eGL2", "out flags 2", static_cast<std::uint32_t>(declared.out_flags2)},
  };
  std::vector<std::string> problems;
  for (const Pair& pair : pairs) {
    const Property* property = list.Find(pair.key);
    const std::uint32_t listed = property != nullptr ? ValueUint32(*property) : 0;
    if (property == nullptr || listed != pair.declared) {
      problems.push_back("global set-up declares " + std::string(pair.what) + " " +
                         Hex(pair.declared) + ", its property list " +
                         (property != nullptr ? Hex(listed) : std::string("nothing")) + " ('" +
                         std::string(pair.key) + "')");
    }
  }
  return problems;
}

std::string ParameterCountProblem(A_long num_params, std::size_t added) {
  // The host counts the input layer among the parameters.
  const std::size_t counted = added + 1;
  // Tested before the cast below, which would turn -1 into a huge count and give the wrong
  // message.
  if (num_params < 0) {
    return "parameter set-up declares " + std::to_string(num_params) +
           " parameters (num_params, the input layer counted), a count below zero, which no "
           "host can read; it added " +
           std::to_string(added) + " (" + std::to_string(counted) + " with the input layer)";
  }
  // With 3 parameters added the count is 4: declaring 4 or fewer passes, 5 is reported.
  if (static_cast<std::size_t>(num_params) > counted) {
    return "parameter set-up declares " + std::to_string(num_params) +
           " parameters (num_params, the input layer counted), but added " + std::to_string(added) +
           " (" + std::to_string(counted) +
           " with the input layer): the host would read parameters that are not there";
  }
  return {};
}

// Puts "; " between problems but not before the first; no problems give an empty line.
std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string line;
  for (const std::string& problem : problems) {
    line += (line.empty() ? "" : "; ") + problem;
  }
  return line;
}

}  // namespace hostsim
