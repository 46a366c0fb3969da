// Where the report writes an output file's text: a sink the program made
// for it (a temporary file), and the sinks of the outputs a run was asked for.
#pragma once

#include <string_view>

namespace hostsim {

// Where an output's text goes: a temporary file the program made. Both
// throw (a std::runtime_error whose text is the one line that says why)
// when the file cannot be written.
class OutputSink {
 public:
  OutputSink() = default;
  virtual ~OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  OutputSink(OutputSink&&) = delete;
  OutputSink& operator=(OutputSink&&) = delete;

  virtual void Write(std::string_view text) = 0;
  virtual void Close() = 0;
};

// The outputs asked for; none for one that was not.
struct OutputSinks {
  OutputSink* csv = nullptr;
  OutputSink* svg = nullptr;
  OutputSink* trace = nullptr;
};

}  // namespace hostsim
