/*
 * Starts a team of threads that wait at one gate until the constructor has started the last of
 * them, then lets them all run the work. If one cannot start, the gate opens to Leave and those
 * waiting return without working. The first exception to leave a lane is kept and rethrown by
 * Join; the destructor waits as well, but drops it.
 */
#include "hostsim/render/render_threads.h"

#include <string>
#include <system_error>
#include <utility>

#include "hostsim/base/module_code.h"
#include "hostsim/base/process_info.h"

namespace hostsim {

namespace {

// "cannot start 64 render threads: the system started 37 (Resource
// temporarily unavailable); this user's limit of address space ...".
std::string CannotStartLine(std::size_t count, std::size_t started, const std::system_error& why) {
  std::string line = "cannot start " + std::to_string(count) + " render thread" +
                     (count == 1 ? "" : "s") + ": the system started " + std::to_string(started) +
                     " (" + why.code().message() + ")";
  if (const std::string limits = ThreadLimitsText(); !limits.empty()) {
    line += "; " + limits;
  }
  return line;
}

}  // namespace

RenderThreads::RenderThreads(std::size_t count, Work thread_work) : work(std::move(thread_work)) {
  threads.reserve(count);
  for (std::size_t lane = 0; lane < count; ++lane) {
    try {
      threads.emplace_back([this, lane] { Run(lane); });
    } catch (const std::system_error& error) {
      // A throwing constructor skips the destructor, so the threads already started are joined
      // here; destroying a joinable std::thread would end the process.
      Release(Go::Leave);
      JoinAll();
      throw ResourceShortage(CannotStartLine(count, threads.size(), error));
    }
  }
  Release(Go::Render);
}

RenderThreads::~RenderThreads() {
  Release(Go::Leave);
  JoinAll();
}

void RenderThreads::Join() {
  JoinAll();
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void RenderThreads::Run(std::size_t lane) {
  {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return go != Go::Wait; });
    if (go == Go::Leave) {
      return;
    }
  }
  ThisThreadIsTheHosts();
  try {
    work(lane, *this);
  } catch (...) {
    const std::lock_guard lock(mutex);
    if (!failure) {
      failure = std::current_exception();
    }
    failure_seen.store(true);
  }
}

void RenderThreads::Release(Go how) {
  {
    const std::lock_guard lock(mutex);
    // The first call decides: the destructor's Leave changes nothing after Render, so work under
    // way runs to its end.
    if (go != Go::Wait) {
      return;
    }
    go = how;
  }
  released.notify_all();
}

void RenderThreads::JoinAll() noexcept {
  for (std::thread& thread : threads) {
    if (thread.joinable()) {
      thread.join();
    }
  }
}

}  // namespace hostsim
