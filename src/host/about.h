#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "host/interface.h"
#include "host/module_identity.h"

namespace timepiece {

// The About text's last line, shown under the effect's name and version.
inline constexpr char ABOUT_NOTICE[] =
    "Times the effects between a Start and a Stop instance; Stop shows the milliseconds in the "
    "Info panel.";

// The About text: "<name>, v<major>.<minor><fix>\r<notice>", formatted from
// EFFECT_NAME, the three numbers of EFFECT_VERSION as ints, and ABOUT_NOTICE.
inline constexpr char ABOUT_FORMAT[] = "%s, v%d.%d%d\r%s";

// Characters that %d writes for a value, a minus sign included.
constexpr std::size_t DecimalLength(int value) {
  std::size_t length = value < 0 ? 2 : 1;
  for (; value <= -10 || value >= 10; value /= 10) {
    ++length;
  }
  return length;
}

// Characters that a format of plain text and two-character conversions ("%s",
// "%d") writes, given what each conversion writes, in order; the terminator is
// not counted. A conversion with no length given counts as empty.
constexpr std::size_t FormattedLength(std::string_view format,
                                      std::initializer_list<std::size_t> conversions) {
  std::size_t length = 0;
  const std::size_t* conversion = conversions.begin();
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size()) {
      ++at;
      if (conversion != conversions.end()) {
        length += *conversion;
        ++conversion;
      }
    } else {
      ++length;
    }
  }
  return length;
}

// Characters that About writes for a version, the terminator not counted.
constexpr std::size_t AboutTextLength(const EffectVersion& version) {
  return FormattedLength(ABOUT_FORMAT,
                         {sizeof(EFFECT_NAME) - 1, DecimalLength(static_cast<int>(version.major)),
                          DecimalLength(static_cast<int>(version.minor)),
                          DecimalLength(static_cast<int>(version.fix)), sizeof(ABOUT_NOTICE) - 1});
}

// Writes the About text for EFFECT_VERSION into return_msg.
PF_Err About(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
             PF_EffectWorld* output);

}  // namespace timepiece

// The whole text, with its terminator, must fit return_msg: the host's
// sprintf is not bounded. Counted from the version, so that a version with
// more digits is checked too.
static_assert(timepiece::AboutTextLength(timepiece::EFFECT_VERSION) <
                  sizeof(PF_OutData::return_msg),
              "PF_OutData::return_msg must hold the About text and its terminator: more bytes "
              "than AboutTextLength(EFFECT_VERSION)");
