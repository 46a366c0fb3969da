// Writes the property list to the file named on the command line, for the
// resource compiler (Windows) or the section the native module carries.
#include <cstdio>
#include <fstream>
#include <span>

#include "property_list.h"

int main(int argc, char** argv) {
  const std::span args(argv, static_cast<std::size_t>(argc));
  if (args.size() != 2) {
    static_cast<void>(std::fputs("usage: pipl-gen OUTPUT\n", stderr));
    return 2;
  }
  const std::vector<std::uint8_t> bytes = timepiece::BuildPropertyList();
  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),  // NOLINT(*-reinterpret-cast)
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    static_cast<void>(std::fprintf(stderr, "pipl-gen: cannot write %s\n", args[1]));
    return 1;
  }
  return 0;
}
