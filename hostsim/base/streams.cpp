#include "hostsim/base/streams.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams_platform.h"
#include "hostsim/base/text.h"

namespace hostsim {

namespace {

std::atomic<std::FILE*> report_stream{nullptr};
std::atomic<std::FILE*> message_stream{nullptr};

// The first failed write of the report, and why.
std::mutex failure_mutex;
std::string failure;
std::atomic<bool> failed{false};

void NoteFailure(int error) {
  failed.store(true);
  const std::lock_guard lock(failure_mutex);
  if (failure.empty()) {
    failure = ErrnoText(error != 0 ? error : EIO);
    if (const std::optional<std::uint64_t> limit = FileSizeLimit(); error == EFBIG && limit) {
      failure += ": it would pass " + FileSizeLimitText(*limit);
    }
  }
}

// After a write: a stream whose write failed keeps its error flag.
void CheckReport(std::FILE* stream, int error) {
  if (std::ferror(stream) != 0) {
    NoteFailure(error);
    std::clearerr(stream);
  }
}

}  // namespace

ClosedStreams TakeStandardStreams() {
  ClosedStreams closed{.input = internal::OpenNullIfClosed(0),
                       .output = internal::OpenNullIfClosed(1),
                       .error = internal::OpenNullIfClosed(2)};
  if (std::FILE* own = internal::OwnStream(1)) {
    report_stream.store(own);
  }
  if (std::FILE* own = internal::OwnStream(2)) {
    std::setvbuf(own, nullptr, _IONBF, 0);
    message_stream.store(own);
  }
  return closed;
}

std::FILE* ReportStream() {
  std::FILE* stream = report_stream.load(std::memory_order_relaxed);
  return stream != nullptr ? stream : stdout;
}

std::FILE* MessageStream() {
  std::FILE* stream = message_stream.load(std::memory_order_relaxed);
  return stream != nullptr ? stream : stderr;
}

void WriteReportLineByLine() {
  internal::WriteLineByLine(ReportStream());
}

void Print(const char* format, ...) {
  std::FILE* stream = ReportStream();
  std::va_list arguments;
  va_start(arguments, format);
  errno = 0;
  std::vfprintf(stream, format, arguments);  // NOLINT(cert-err33-c): its error flag is read
  va_end(arguments);
  CheckReport(stream, errno);
}

void PrintText(const std::string& text) {
  std::FILE* stream = ReportStream();
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stream);  // NOLINT(cert-err33-c): its error flag is read
  CheckReport(stream, errno);
}

bool FlushReport() {
  std::FILE* stream = ReportStream();
  errno = 0;
  if (std::fflush(stream) != 0) {
    NoteFailure(errno);
    std::clearerr(stream);
  }
  return !ReportFailed();
}

bool ReportFailed() noexcept {
  return failed.load(std::memory_order_relaxed);
}

std::string ReportFailure() {
  const std::lock_guard lock(failure_mutex);
  return failure;
}

void Message(const std::string& line) {
  FlushReport();
  const std::string text = std::string(PROGRAM) + ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(),
              MessageStream());  // NOLINT(cert-err33-c): nowhere else to say it
  std::fflush(MessageStream());  // NOLINT(cert-err33-c)
}

}  // namespace hostsim
