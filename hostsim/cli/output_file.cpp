#include "hostsim/cli/output_file.h"

#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include "hostsim/base/file_identity.h"
#include "hostsim/base/process_info.h"
#include "hostsim/base/text.h"
#include "hostsim/cli/output_file_platform.h"
#include "hostsim/cli/output_path.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

using internal::ProcessId;
using internal::Replace;

namespace {

// The name of an output's temporary file beside its target: ".NAME.tmp-PID-N".
std::filesystem::path TemporaryName(const std::filesystem::path& target, int attempt) {
  return target.parent_path() /
         PathFromUtf8("." + Utf8(target.filename()) + ".tmp-" + std::to_string(ProcessId()) + "-" +
                      std::to_string(attempt));
}

}  // namespace

OutputFile::OutputFile(std::string option_name, const std::filesystem::path& target,
                       const std::vector<RefusedFile>& refused)
    : option(std::move(option_name)) {
  // Where it lands, by the platform's rules of names and links.
  const internal::OutputPlace place = internal::PlaceOf(target);
  resolved = place.path;
  if (!place.problem.empty()) {
    Fail(place.problem);
  }
  // The file the system opens for the name as given, links followed as it
  // follows them (/proc/self/fd/1 is standard output, whatever it is).
  const std::optional<FileIdentity> identity = IdentityOf(target);
  if (identity) {
    if (const std::string which = internal::StandardStreamOf(*identity); !which.empty()) {
      resolved = target;  // named as given: what it resolves to may be no path at all (a pipe)
      Fail("it is " + which + ", which carries this run's " +
           (which == "standard output" ? "report" : "messages"));
    }
  }
  std::error_code status;
  const std::filesystem::file_status kind = std::filesystem::status(resolved, status);
  if (std::filesystem::is_directory(kind)) {
    Fail("it is a folder");
  }
  if (std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind)) {
    Fail("it is not a regular file");
  }
  if (std::filesystem::exists(kind)) {
    if (const std::string refusal = internal::WriteRefusal(resolved); !refusal.empty()) {
      Fail("this user may not write it (" + refusal + ")");
    }
  }
  for (const RefusedFile& other : refused) {
    const bool same_place = internal::SamePlace(internal::PlaceOf(other.path).path, resolved);
    if (same_place || (identity && IdentityOf(other.path) == identity)) {
      Fail("it is " + other.what);
    }
  }
  const std::filesystem::path folder = resolved.parent_path();
  if (!std::filesystem::is_directory(folder, status)) {
    Fail("its folder " + Quoted(folder) + " does not exist");
  }
  file = std::make_unique<internal::TemporaryFile>();
  for (int attempt = 0; file->handle == -1; ++attempt) {
    temporary = TemporaryName(resolved, attempt);
    errno = 0;
    *file = internal::MakeTemporary(folder, temporary);
    if (file->handle == -1 && (errno != EEXIST || attempt >= 100)) {
      const int error = errno;
      temporary.clear();
      Fail("no file can be made in its folder (" + ErrnoText(error) + ")");
    }
  }
  if (file->named) {
    RemoveOnCrash(temporary);
  } else {
    temporary.clear();
  }
  // Made, left empty and open: its writer writes it (OutputWriter).
}

OutputFile::~OutputFile() {
  Discard();
}

void OutputFile::Commit() {
  if (!file || file->handle == -1) {
    Fail("it is gone");
  }
  // A file with no name takes one beside the target first, for the rename.
  for (int attempt = 0; !file->named; ++attempt) {
    temporary = TemporaryName(resolved, attempt);
    errno = 0;
    if (const std::string why = internal::Keep(*file, temporary);
        !why.empty() && (errno != EEXIST || attempt >= 100)) {
      temporary.clear();
      Discard();
      Fail("the finished file cannot take its name (" + why + ")");
    }
    if (file->named) {
      RemoveOnCrash(temporary);
    }
  }
  std::string why = internal::Keep(*file, temporary);
  if (why.empty()) {
    why = Replace(temporary, resolved);
  }
  if (!why.empty()) {
    Discard();
    Fail("the finished file cannot take its name (" + why + ")");
  }
  KeepOnCrash(temporary);
  internal::Close(*file);
  committed = true;
}

std::FILE* OutputFile::WriteStream() const {
  return file && file->handle != -1 ? internal::WriteStream(*file) : nullptr;
}

namespace {

// The old file of a target, kept beside it under a name of its own until
// every output is in place; empty where no file is there (what is there
// instead then keeps the finished file from its name, and says so).
std::filesystem::path KeepOldFile(const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(target, error)) {
    return {};
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path kept =
        target.parent_path() /
        PathFromUtf8("." + Utf8(target.filename()) + ".old-" + std::to_string(ProcessId()) + "-" +
                     std::to_string(attempt));
    if (internal::KeepCopy(target, kept)) {
      return kept;
    }
  }
  return {};
}

}  // namespace

namespace {

// The old files kept while the outputs took their names, no longer wanted.
void RemoveKept(const std::vector<std::filesystem::path>& kept) noexcept {
  for (const std::filesystem::path& path : kept) {
    std::error_code ignored;
    if (!path.empty()) {
      std::filesystem::remove(path, ignored);
    }
  }
}

}  // namespace

void CommitAll(std::span<OutputFile* const> outputs) {
  std::vector<std::filesystem::path> kept;
  std::size_t done = 0;
  try {
    for (OutputFile* output : outputs) {
      kept.push_back(KeepOldFile(output->resolved));
      std::error_code error;
      if (kept.back().empty() && std::filesystem::is_regular_file(output->resolved, error)) {
        output->Fail("its old file cannot be kept beside it until every output is in place");
      }
    }
    for (; done < outputs.size(); ++done) {
      outputs[done]->Commit();
    }
  } catch (const OutputError&) {
    // Those already in place get back what they were.
    for (std::size_t i = 0; i < done; ++i) {
      std::error_code ignored;
      if (kept[i].empty()) {
        std::filesystem::remove(outputs[i]->resolved, ignored);
      } else if (Replace(kept[i], outputs[i]->resolved).empty()) {
        kept[i].clear();
      }
    }
    RemoveKept(kept);
    throw;
  }
  RemoveKept(kept);
}

void OutputFile::Fail(const std::string& why) const {
  throw OutputError("cannot write " + option + " " + Quoted(resolved) + ": " + why);
}

void OutputFile::Discard() noexcept {
  if (committed) {
    return;
  }
  const bool remove = file && file->named && !file->vanishes;
  if (file) {
    internal::Close(*file);
  }
  if (!temporary.empty()) {
    if (remove) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
    }
    KeepOnCrash(temporary);
    temporary.clear();
  }
}

// ---- The writer ------------------------------------------------------------------

OutputWriter::OutputWriter(const OutputFile& output)
    : option(output.option_name()), target(output.target()), size_limit(FileSizeLimit()) {
  errno = 0;
  stream = output.WriteStream();
  if (stream == nullptr) {
    Fail(ErrnoText(errno));
  }
}

OutputWriter::~OutputWriter() {
  if (stream != nullptr) {
    std::fclose(stream);  // NOLINT(cert-err33-c): a writer not closed wrote no whole file
  }
}

void OutputWriter::Write(std::string_view text) {
  if (stream == nullptr) {
    Fail("it is closed");
  }
  if (size_limit && text.size() > *size_limit - written) {
    Fail("it would grow past " + FileSizeLimitText(*size_limit));
  }
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    Fail(ErrnoText(errno));
  }
  written += text.size();
}

void OutputWriter::Close() {
  if (stream == nullptr) {
    Fail("it is closed");
  }
  errno = 0;
  const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  // Kept before fclose can overwrite it; when it is 0, the errno that fclose left is reported.
  int error = errno;
  const bool closed = std::fclose(stream) == 0;
  // Cleared before Fail throws, so that the destructor does not close the stream a second time.
  stream = nullptr;
  if (!flushed || !closed) {
    Fail(ErrnoText(error != 0 ? error : errno));
  }
}

void OutputWriter::Fail(const std::string& why) const {
  throw OutputError("cannot write " + option + " " + Quoted(target) + ": " + why);
}

}  // namespace hostsim
