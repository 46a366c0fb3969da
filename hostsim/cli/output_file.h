// A file a program writes as its result, never half-written and never in
// place of a file it must not touch: the target is checked before any work is
// done, the text goes into a temporary file beside it, and a rename puts it in
// place only once it is complete. Until then the target is as it was; a run
// that ends early, or crashes (crash_report.h), removes the temporary file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// An output that cannot be written, with one line that says why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file an output must not be, and what it is ("the module file").
struct RefusedFile {
  std::filesystem::path path;
  std::string what;
};

class OutputFile {
 public:
  // `option` names the output in messages ("--csv"). The target is where
  // the name lands by the platform's rules (output_path.h: a symbolic link
  // is written through, into the file it names). It must not be any of the
  // `refused` files (the module, another output) by those rules or by file
  // identity, nor this process's standard output or standard error, nor a
  // folder or anything but a regular file, and its folder must let a file
  // be made there. Throws OutputError.
  OutputFile(std::string option, const std::filesystem::path& target,
             const std::vector<RefusedFile>& refused);
  // Removes the temporary file, unless the output was put in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  // Throws OutputError.
  void Write(std::string_view text);
  // Completes the temporary file and renames it to the target. Throws OutputError.
  void Commit();

  // The target as written to: absolute, links followed, as the platform names it.
  [[nodiscard]] const std::filesystem::path& target() const { return resolved; }

 private:
  [[noreturn]] void Fail(const std::string& why) const;
  void Discard() noexcept;

  std::string option;
  std::filesystem::path resolved;
  std::filesystem::path temporary;
  std::FILE* stream = nullptr;
  bool committed = false;
};

}  // namespace hostsim
