/*
 * Joins the playing of a run to the judging of it, across two processes or within one. The playing
 * side sends its records through a ChannelWriter into a channel; a RecordStream drains them on the
 * other side into the RunJudge, which works with the RunReport and its output writers. Watcher
 * holds that judging side for both kinds of run. Outputs are checked before the module is played
 * and put in place only by Watcher::Conclude.
 */
#include "hostsim/cli/runs.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "hostsim/base/streams.h"
#include "hostsim/cli/failure.h"
#include "hostsim/cli/outputs.h"
#include "hostsim/judge/judge.h"
#include "hostsim/judge/record_stream.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/play/play.h"
#include "hostsim/record/recorder.h"
#include "hostsim/report/run_report.h"
#include "hostsim/supervise/crash.h"
#include "hostsim/supervise/exit_status.h"

namespace hostsim {

namespace {

std::filesystem::path ModulePath(const Options& options) {
  return options.module.value_or(DefaultModulePath());
}

// The playing side gets no output files, only whether a trace is wanted, since that decides
// whether it has to supply a timeline.
PlayOptions PlayOptionsOf(const Options& options) {
  return PlayOptions{.module = ModulePath(options),
                     .frames = options.frames,
                     .timing = options.timing,
                     .scenario_settings = options.scenario_settings,
                     .scenario = options.scenario,
                     .timeline = options.trace.has_value()};
}

ReportSettings ReportSettingsOf(const Options& options) {
  return ReportSettings{.frames = options.frames,
                        .timing = options.timing,
                        .scenario = options.scenario,
                        .scenario_settings = options.scenario_settings,
                        .report = options.report};
}

// A scenario is judged as single-threaded whatever the timing options say: with 4 threads set, its
// shape still has 1.
RunShape RunShapeOf(const Options& options) {
  return RunShape{.scenario = options.scenario.has_value(),
                  .frames = options.frames,
                  .threads = options.scenario ? 1 : options.timing.threads};
}

// The watching process's half: the report, the judge, and the outputs' writers.
class Watcher {
 public:
  Watcher(const Options& options, const Outputs& outputs)
      : writers(outputs),
        report(ReportSettingsOf(options), writers.sinks()),
        judge(RunShapeOf(options), report) {}

  // A run that ended as `status` says (0 or 1: it got through): what the
  // judge found besides, the outputs closed and put in place.
  int Conclude(int status, Outputs& outputs) {
    // Any other status means the run did not get through, so the outputs are neither finished nor
    // put in place.
    if (status != EXIT_DONE && status != EXIT_FAILED) {
      return status;
    }
    if (report.failed()) {
      status = EXIT_FAILED;
    }
    SetActivity("while writing the outputs");
    // The throw keeps CommitOutputs from running, so a failed write puts none of the outputs in
    // place.
    if (!report.FinishOutputs()) {
      throw OutputError(*report.write_failure());
    }
    SetActivity("outside any command");
    CommitOutputs(outputs);
    return status;
  }

  // Why the run must stop now: a breach of the records, or a report or an
  // output that cannot be written.
  [[nodiscard]] std::optional<RunEnding> Stopping(const std::optional<std::string>& breach) const {
    // A breach goes before a write failure: if both are present, the run ends with EXIT_RECORDS.
    if (breach) {
      return RunEnding{.status = EXIT_RECORDS,
                       .line = "the records of the module's process do not hold together (" +
                               *breach +
                               "): the module may have written over the host's "
                               "memory; the run was stopped"};
    }
    if (std::optional<std::string> failure = report.write_failure()) {
      return RunEnding{.status = EXIT_OUTPUT, .line = *failure};
    }
    return std::nullopt;
  }

  // The order of these members is the order of their construction: report takes its sinks from
  // writers, and judge takes report. Reordering them would hand out members not yet built.
  Writers writers;
  RunReport report;
  RunJudge judge;
};

// The reader of the records in the watching process: a thread of its own,
// which judges what comes as it comes, until the module's process has ended
// and everything it wrote is read.
class JudgeThread {
 public:
  JudgeThread(Watcher& run_watcher, ChannelMemory& run_channel)
      : watcher(run_watcher), channel(run_channel) {}
  // Joins the thread even when Supervisor::Run throws; destroying a std::thread that is still
  // joinable would terminate the program. The watcher and the channel must outlive this object.
  ~JudgeThread() { Finish(); }
  JudgeThread(const JudgeThread&) = delete;
  JudgeThread& operator=(const JudgeThread&) = delete;
  JudgeThread(JudgeThread&&) = delete;
  JudgeThread& operator=(JudgeThread&&) = delete;

  // The hooks capture this, so they may be called only while this object lives; it can be neither
  // copied nor moved.
  RunHooks Hooks() {
    return RunHooks{
        .started = [this](std::int64_t child) { Start(child); },
        .stop = [this] { return Stopping(); },
        .through = [this] { return through.load(); },
        .finish = [this] { return Finish(); },
    };
  }

 private:
  void Start(std::int64_t child) {
    // The stream has to exist before the thread starts, because Read() uses it without a lock or a
    // null check.
    stream = std::make_unique<RecordStream>(
        channel, child, [this](Record&& record) { watcher.judge.Take(std::move(record)); });
    thread = std::thread([this] { Read(); });
  }

  void Read() {
    try {
      auto pause = std::chrono::microseconds(100);
      for (;;) {
        // Read before draining, not after: once the flag is seen set, one more full Drain() still
        // follows. Checked afterwards, it could end the loop with records that arrived in between
        // left unread.
        const bool last = ending_now.load();
        const bool taken = stream->Drain();
        // Passes on through an atomic that the end record has come, so that the through hook need
        // not touch the judge while this thread is using it.
        through = watcher.judge.end().has_value();
        if (std::optional<RunEnding> ending = watcher.Stopping(stream->breach())) {
          stream->Close();
          const std::lock_guard lock(guard);
          stop = std::move(ending);
          return;
        }
        if (last) {
          return;
        }
        // The wait doubles while nothing comes, so an idle reader sleeps 200, 400, 800, 1600 and
        // then 2000 microseconds each time. One batch taken sets it back to 100 and is followed by
        // another drain without sleeping.
        pause = taken ? std::chrono::microseconds(100)
                      : std::min(pause * 2, std::chrono::microseconds(2000));
        if (!taken) {
          std::this_thread::sleep_for(pause);
        }
      }
    } catch (...) {
      // An exception leaving the thread's function would terminate the program, so it becomes a
      // reason to stop that the supervisor can ask for.
      const Ending ending = EndingOf(std::current_exception());
      stream->Close();
      const std::lock_guard lock(guard);
      stop = RunEnding{.status = ending.status, .line = ending.message};
    }
  }

  std::optional<RunEnding> Stopping() {
    const std::lock_guard lock(guard);
    return stop;
  }

  std::optional<std::pair<int, std::string>> Finish() {
    // Runs as a hook and again from the destructor, where joinable() skips the second join. Only
    // after the join may the judge be read here without a lock. With no end record, or after a
    // stop, there is no ending of the module's own to return.
    ending_now = true;
    if (thread.joinable()) {
      thread.join();
    }
    const std::optional<EndRecord>& end = watcher.judge.end();
    if (!end || Stopping()) {
      return std::nullopt;
    }
    return std::pair{end->status, end->line};
  }

  Watcher& watcher;
  ChannelMemory& channel;
  std::unique_ptr<RecordStream> stream;
  std::thread thread;
  std::atomic<bool> ending_now{false};
  std::atomic<bool> through{false};
  // Guards stop, which Read() sets on its own thread while Stopping() may be asking from another.
  std::mutex guard;
  std::optional<RunEnding> stop;
};

}  // namespace

int RunAsChild(const Options& options, SupervisedPage& page) {
  ChannelWriter writer(page.channel);
  Recorder recorder(writer, page.child_pid.load(), &IsAForkedCopy);
  const Played played = PlayRun(PlayOptionsOf(options), recorder, page.child_pid.load());
  FinishSupervisedChild();
  // With threads still running the process is ended here instead of returning through main.
  if (played.threads_left) {
    EndSupervisedChildNow(played.status);
  }
  return played.status;
}

int RunWatched(const Options& options, std::span<char*> args) {
  // Every output is checked before the module is touched.
  Outputs outputs;
  CheckOutputs(options, ModulePath(options), outputs);
  Watcher watcher(options, outputs);
  Supervisor supervisor(WatchLimits{.own_seconds = options.timeout_seconds,
                                    .command_seconds = options.command_timeout_seconds});
  JudgeThread reader(watcher, supervisor.channel());
  SetActivity("while the module's process runs");
  RunEnding ending = supervisor.Run(args, reader.Hooks());
  SetActivity("outside any command");
  if (!ending.line.empty()) {
    Message(ending.line);
  }
  // Reported only when the run has no other message. Processes left behind turn EXIT_DONE into
  // EXIT_FAILED, while any other status stays as it is.
  if (ending.processes_left > 0 && ending.line.empty()) {
    Print("the module left %zu process%s of its own running after its run; %s ended with it\n",
          ending.processes_left, ending.processes_left == 1 ? "" : "es",
          ending.processes_left == 1 ? "it was" : "they were");
    ending.status = ending.status == EXIT_DONE ? EXIT_FAILED : ending.status;
  }
  // A run that did not get through keeps its status and puts no outputs in place.
  return ending.through ? watcher.Conclude(ending.status, outputs) : ending.status;
}

int RunInProcess(const Options& options) {
  Outputs outputs;
  CheckOutputs(options, ModulePath(options), outputs);
  InstallInProcessCrashReport(PROGRAM);
  WriteReportLineByLine();
  Watcher watcher(options, outputs);
  const std::int64_t process = ThisProcessId();
  auto channel = std::make_unique<ChannelMemory>();
  RecordStream stream(*channel, process,
                      [&watcher](Record&& record) { watcher.judge.Take(std::move(record)); });
  std::optional<RunEnding> stopped;
  // The judge's turn comes after every batch, on the thread that wrote it.
  ChannelWriter writer(*channel, [&] {
    // The first reason to stop is kept and later batches do not replace it. Its message and status
    // are used once PlayRun has returned.
    stream.Drain();
    if (!stopped) {
      stopped = watcher.Stopping(stream.breach());
      if (stopped) {
        stream.Close();
      }
    }
  });
  Recorder recorder(writer, process);
  const Played played = PlayRun(PlayOptionsOf(options), recorder, process);
  // Takes in what was written after the last batch's turn, before the final check and the reading
  // of the end record.
  stream.Drain();
  if (stopped || (stopped = watcher.Stopping(stream.breach()))) {
    Message(stopped->line);
    return stopped->status;
  }
  const std::optional<EndRecord>& end = watcher.judge.end();
  if (end && !end->line.empty()) {
    Message(end->line);
  }
  return watcher.Conclude(played.status, outputs);
}

}  // namespace hostsim
