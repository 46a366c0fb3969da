// The two kinds of run timepiece-host plays once the module is set up: a
// timing run, frame after frame, and a scenario. Each prints its report,
// sets the module down and says with which status the program ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "hostsim/cli/options.h"
#include "hostsim/cli/output_file.h"
#include "hostsim/cli/set_down.h"
#include "hostsim/host/host.h"

namespace hostsim {

// The run's output files, checked by the supervising process before the
// module is loaded, and put in place by it only once the run is through.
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

// What the module's process writes the outputs' temporary files with.
struct Writers {
  std::optional<OutputWriter> csv;
  std::optional<OutputWriter> svg;
  std::optional<OutputWriter> trace;
};

// An output written as the run goes (the CSV's rows, the trace's events): a
// failed write stops the writing, and is reported once the frames are through.
class StreamedOutput {
 public:
  explicit StreamedOutput(std::optional<OutputWriter>& file) : writer(file) {}

  void Write(const std::string& text);
  [[nodiscard]] bool wanted() const { return writer.has_value(); }
  [[nodiscard]] const std::optional<std::string>& failure() const { return error; }
  // Closes the file, or throws the failure it met (OutputError).
  void Finish();

 private:
  std::optional<OutputWriter>& writer;
  std::optional<std::string> error;
};

// Writes the frames into `writers`, and closes them once the run is through.
// `module_label` names the module in the chart ("PravonTimepiece.so 1.0.0").
int PlayFrames(Host& host, SetDown& set_down, const Options& options, Writers& writers,
               const std::string& module_label);
int PlayScenario(Host& host, SetDown& set_down, const Options& options, Writers& writers,
                 const std::string& module_label);

}  // namespace hostsim
