// The run's output files as the watching process sees them: checked, each
// against the module file and the others, before the module is loaded,
// written as the run goes, and put in place, all or none, once the run is
// through.
#pragma once

#include <filesystem>
#include <optional>

#include "hostsim/cli/options.h"
#include "hostsim/cli/output_file.h"
#include "hostsim/report/output_sink.h"

namespace hostsim {

struct Outputs {
  std::optional<OutputFile> csv;
  std::optional<OutputFile> svg;
  std::optional<OutputFile> trace;
};

// Checks every output against the module file and one another, and makes
// its temporary file. Throws OutputError.
void CheckOutputs(const Options& options, const std::filesystem::path& module_path,
                  Outputs& outputs);
// Puts the written outputs in place, each with a line that says so. Throws OutputError.
void CommitOutputs(Outputs& outputs);

// What writes the outputs' temporary files, and the report's sinks on them.
class Writers {
 public:
  // Throws OutputError.
  explicit Writers(const Outputs& outputs);
  [[nodiscard]] OutputSinks sinks();

 private:
  std::optional<OutputWriter> csv;
  std::optional<OutputWriter> svg;
  std::optional<OutputWriter> trace;
};

}  // namespace hostsim
