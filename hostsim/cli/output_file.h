// A file a program writes as its result, never half-written and never in
// place of a file it must not touch: the target is checked before any work is
// done (OutputFile), the text goes into a temporary file beside it
// (OutputWriter, in the watching process), and a rename puts it in place only
// once it is complete (OutputFile::Commit). Until then the target is as it
// was. The temporary file is made so that no end of the process leaves it
// behind, a SIGKILL included (natively a file with no name until it is put in
// place; under Windows one the system deletes as the process ends); where the
// file system cannot, a run that ends early, or crashes, removes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/report/output_sink.h"

namespace hostsim {

namespace internal {
struct TemporaryFile;
}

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

// The check of an output, its temporary file, and putting it in place.
class OutputFile {
 public:
  // `option` names the output in messages ("--csv"). The target is where
  // the name lands by the platform's rules (output_path.h: a symbolic link
  // is written through, into the file it names). It must not be any of the
  // `refused` files (the module, another output) by those rules or by file
  // identity, nor this process's standard output or standard error, nor a
  // folder or anything but a regular file, nor a file this user may not
  // write (as the shell's > refuses it), and its folder must let a file be
  // made there. Makes the temporary file, empty. Throws OutputError.
  OutputFile(std::string option, const std::filesystem::path& target,
             const std::vector<RefusedFile>& refused);
  // Removes the temporary file, unless the output was put in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&&) = delete;
  OutputFile& operator=(OutputFile&&) = delete;

  // Renames the written temporary file to the target. Throws OutputError.
  void Commit();

  // A stream that writes the temporary file from its start; null when none can be had.
  [[nodiscard]] std::FILE* WriteStream() const;

  // The target as written to: absolute, links followed, as the platform names it.
  [[nodiscard]] const std::filesystem::path& target() const { return resolved; }
  [[nodiscard]] const std::string& option_name() const { return option; }

 private:
  friend void CommitAll(std::span<OutputFile* const> outputs);
  [[noreturn]] void Fail(const std::string& why) const;
  void Discard() noexcept;

  std::string option;
  std::filesystem::path resolved;
  std::filesystem::path temporary;  // the name it takes beside the target, once it has one
  std::unique_ptr<internal::TemporaryFile> file;
  bool committed = false;
};

// Puts every written output in place, or none: the old file of each target
// is kept (a hard link beside it, or a copy) until all are in place, and if
// one cannot take its name, those already renamed get their old files back
// (or are removed, where there was none). Throws OutputError, naming the one
// that failed.
void CommitAll(std::span<OutputFile* const> outputs);

// Writes an output's temporary file, which its OutputFile made and holds
// open, from the start; messages name the target.
class OutputWriter : public OutputSink {
 public:
  // Throws OutputError.
  explicit OutputWriter(const OutputFile& output);
  ~OutputWriter() override;
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  OutputWriter(OutputWriter&&) = delete;
  OutputWriter& operator=(OutputWriter&&) = delete;

  // Both throw OutputError.
  void Write(std::string_view text) override;
  // Everything written is in the file.
  void Close() override;

 private:
  [[noreturn]] void Fail(const std::string& why) const;

  std::string option;
  std::filesystem::path target;
  std::FILE* stream = nullptr;
  std::uint64_t written = 0;
  // No file may grow past it: a write that would is refused before it is
  // made, for past it the system ends the process (natively SIGXFSZ, under
  // Wine too) or fails the write.
  std::optional<std::uint64_t> size_limit;
};

}  // namespace hostsim
