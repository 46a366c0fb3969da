// libFuzzer's target for the watching process's reading of the records: each
// input is the bytes a reader took out of the channel, after the shape of the
// run they are of (fuzz_records.h), read, judged and reported as
// timepiece-host reads a module's run. What it must hold to is
// JudgeInput's; anything else (a crash, a sanitizer's report, a leak, a
// hang) is libFuzzer's to find.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_records.h"

// libFuzzer's two entry points, as it declares them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  timepiece_fuzz::CaptureReport();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static_cast<void>(timepiece_fuzz::JudgeInput(std::span<const std::uint8_t>(data, size)));
  return 0;
}
