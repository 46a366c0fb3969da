#include "hostsim/base/streams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <mutex>
#include <thread>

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

// Progress: whether it was taken away, whether a drawing is under way, and
// the width of the line drawn in place and not ended.
constexpr unsigned PROGRESS_TAKEN_AWAY = 1;
constexpr unsigned PROGRESS_DRAWING = 2;
std::atomic<unsigned> progress_state{0};
std::atomic<std::size_t> progress_width{0};

// A drawing of progress, for as long as it lives, unless progress was taken away.
class ProgressDrawing {
 public:
  ProgressDrawing() {
    unsigned idle = 0;
    drawing = progress_state.compare_exchange_strong(idle, PROGRESS_DRAWING);
  }
  ~ProgressDrawing() {
    if (drawing) {
      progress_state.fetch_and(~PROGRESS_DRAWING);
    }
  }
  ProgressDrawing(const ProgressDrawing&) = delete;
  ProgressDrawing& operator=(const ProgressDrawing&) = delete;
  ProgressDrawing(ProgressDrawing&&) = delete;
  ProgressDrawing& operator=(ProgressDrawing&&) = delete;

  bool drawing = false;
};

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
  EndProgress();
  const std::string text = std::string(PROGRAM) + ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(),
              MessageStream());  // NOLINT(cert-err33-c): nowhere else to say it
  std::fflush(MessageStream());  // NOLINT(cert-err33-c)
}

bool DrawProgress(const std::string& text, bool in_place) {
  const ProgressDrawing now;
  if (!now.drawing) {
    return false;
  }
  // The width first: a line cut short by what takes progress away is cleared whole.
  if (in_place) {
    progress_width.store(std::max(progress_width.load(), text.size()));
  }
  const std::string line = in_place ? "\r" + text : text + "\n";
  std::fwrite(line.data(), 1, line.size(),
              MessageStream());  // NOLINT(cert-err33-c): progress that is not shown is lost
  std::fflush(MessageStream());  // NOLINT(cert-err33-c)
  return true;
}

void EndProgress() {
  // After a drawing under way on another thread, unless progress was taken away.
  unsigned state = PROGRESS_DRAWING;
  while (state == PROGRESS_DRAWING) {
    std::this_thread::yield();
    state = progress_state.load();
  }
  const ProgressDrawing now;
  if (now.drawing && progress_width.exchange(0) > 0) {
    std::fputc('\n', MessageStream());  // NOLINT(cert-err33-c)
    std::fflush(MessageStream());       // NOLINT(cert-err33-c)
  }
}

std::size_t TakeProgressAway() noexcept {
  if ((progress_state.fetch_or(PROGRESS_TAKEN_AWAY) & PROGRESS_TAKEN_AWAY) != 0) {
    return 0;
  }
  // A drawing under way on another thread ends in a moment; one that this
  // very thread was in (a signal handler that interrupted it) never does.
  const auto given_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while ((progress_state.load() & PROGRESS_DRAWING) != 0 &&
         std::chrono::steady_clock::now() < given_up) {
  }
  return progress_width.exchange(0);
}

}  // namespace hostsim
