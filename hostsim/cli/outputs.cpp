/*
 * Carries the optional csv, svg and trace outputs through a run: CheckOutputs makes their
 * temporary files, Writers opens a stream on each, and CommitOutputs renames them together. The
 * writers must be closed before the commit, or text still in their buffers would be missing from
 * the files put in place.
 */
#include "hostsim/cli/outputs.h"

#include <vector>

#include "hostsim/base/streams.h"
#include "hostsim/base/text.h"
#include "hostsim/supervise/crash.h"

namespace hostsim {

void CheckOutputs(const Options& options, const std::filesystem::path& module_path,
                  Outputs& outputs) {
  SetActivity("while checking the outputs");
  std::vector<RefusedFile> refused{{module_path, "the module file"}};
  if (options.csv) {
    // Each output is checked against those before it: with one path for both options, --csv is
    // accepted and --svg fails with "it is the --csv file".
    outputs.csv.emplace("--csv", *options.csv, refused);
    refused.push_back({outputs.csv->target(), "the --csv file"});
  }
  if (options.svg) {
    outputs.svg.emplace("--svg", *options.svg, refused);
    refused.push_back({outputs.svg->target(), "the --svg file"});
  }
  if (options.trace) {
    outputs.trace.emplace("--trace", *options.trace, refused);
  }
}

Writers::Writers(const Outputs& outputs) {
  for (auto [output, writer] :
       {std::pair{&outputs.csv, &csv}, {&outputs.svg, &svg}, {&outputs.trace, &trace}}) {
    if (*output) {
      writer->emplace(**output);
    }
  }
}

OutputSinks Writers::sinks() {
  // The sinks point into this object and must not outlive it; an output not asked for gives null.
  return OutputSinks{.csv = csv ? &*csv : nullptr,
                     .svg = svg ? &*svg : nullptr,
                     .trace = trace ? &*trace : nullptr};
}

void CommitOutputs(Outputs& outputs) {
  SetActivity("while writing the outputs");
  std::vector<OutputFile*> all;
  for (std::optional<OutputFile>* output : {&outputs.csv, &outputs.svg, &outputs.trace}) {
    if (*output) {
      all.push_back(&**output);
    }
  }
  // A throw here skips the lines below, so no output is announced unless all are in place.
  CommitAll(all);
  if (outputs.csv) {
    Print("per-frame figures written to %s\n", Utf8(outputs.csv->target()).c_str());
  }
  if (outputs.svg) {
    Print("chart drawn into %s\n", Utf8(outputs.svg->target()).c_str());
  }
  if (outputs.trace) {
    Print("timeline written to %s\n", Utf8(outputs.trace->target()).c_str());
  }
  SetActivity("outside any command");
}

}  // namespace hostsim
