// The host's render threads, as a team: every thread is started before any
// of them renders, so that a run that cannot have all the threads it was
// asked for renders nothing on fewer and says so (status 6); and whatever
// leaves one thread's work (the host's own lack of memory, say) ends the
// run on the thread that started them, once every thread is through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hostsim {

class RenderThreads {
 public:
  // A thread's work on its lane, which may ask the team whether to go on.
  using Work = std::function<void(std::size_t lane, const RenderThreads& team)>;

  // Starts `count` threads of the host's own, each running `work(lane, team)`
  // (lane 0 to count - 1) once all have started. When the system starts
  // fewer, those that did end without running it, and this throws
  // ResourceShortage, naming the limit that is the likely cause.
  RenderThreads(std::size_t count, Work work);
  // Waits for every thread.
  ~RenderThreads();
  RenderThreads(const RenderThreads&) = delete;
  RenderThreads& operator=(const RenderThreads&) = delete;
  RenderThreads(RenderThreads&&) = delete;
  RenderThreads& operator=(RenderThreads&&) = delete;

  // Whether some thread's work ended in an exception: the others take no more.
  [[nodiscard]] bool failed() const { return failure_seen.load(); }
  // Waits for every thread, then throws the first exception that left one's work.
  void Join();

 private:
  enum class Go { Wait, Render, Leave };
  void Run(std::size_t lane);
  void Release(Go how);
  void JoinAll() noexcept;

  Work work;
  std::mutex mutex;
  std::condition_variable released;
  Go go = Go::Wait;
  std::exception_ptr failure;
  std::atomic<bool> failure_seen{false};
  std::vector<std::thread> threads;
};

}  // namespace hostsim
