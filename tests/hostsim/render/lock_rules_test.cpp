// Render threads through the loaded module under each lock rule: the module's
// code is never entered by two threads at once where the rule forbids it. The
// test's watch of the module's code lingers a while each time that code
// begins or resumes, so that a thread let in where it should not be would
// meet another there, not pass by luck.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/base/module_code.h"
#include "hostsim/module/plugin_module.h"
#include "hostsim/render/timing_run.h"
#include "support/judged_render.h"
#include "support/module_fixture.h"

namespace timepiece_test {
namespace {

using hostsim::LockRule;

// The most threads met at once: running the module's own code, inside a
// command at all (host callbacks and what renders in them included), inside
// commands of one instance, and running one instance's code.
struct Meetings {
  int in_code = 0;
  int in_commands = 0;
  int per_instance = 0;
  int per_instance_in_code = 0;
};

// Counts, at every moment, which threads run the module's own code, and
// which are inside a command at all (host callbacks and what renders in
// them included), in all and per instance.
class CountingWatch : public hostsim::ModuleCodeWatch {
 public:
  void Begin(const char* /*what*/, const char* instance) noexcept override {
    const std::lock_guard lock(mutex);
    Thread& thread = threads[std::this_thread::get_id()];
    thread.instances.push_back(instance != nullptr ? instance : "");
    Linger(thread, true);
  }
  void End() noexcept override {
    const std::lock_guard lock(mutex);
    Thread& thread = threads[std::this_thread::get_id()];
    thread.instances.pop_back();
    // Back in the host: outside any command, or in the callback of the
    // command it ran inside.
    thread.in_code = false;
  }
  void Called() noexcept override {
    const std::lock_guard lock(mutex);
    threads[std::this_thread::get_id()].in_code = false;
  }
  void Returned() noexcept override {
    const std::lock_guard lock(mutex);
    Linger(threads[std::this_thread::get_id()], false);
  }
  void ExceptionLeft() noexcept override {}

  Meetings most;

 private:
  struct Thread {
    std::vector<std::string> instances;  // of the commands it is inside, outermost first
    bool in_code = false;
  };

  // The module's code begins (a command) or resumes (a callback returned):
  // count, then stay there a little, the mutex let go, for others to meet it.
  void Linger(Thread& thread, bool begins) {
    thread.in_code = true;
    int in_code = 0;
    int in_commands = 0;
    std::map<std::string, int> per_instance;
    std::map<std::string, int> per_instance_in_code;
    for (const auto& [id, other] : threads) {
      in_code += other.in_code ? 1 : 0;
      in_commands += other.instances.empty() ? 0 : 1;
      if (other.in_code && !other.instances.empty()) {
        // Its code is that of the innermost command's instance.
        most.per_instance_in_code =
            std::max(most.per_instance_in_code, ++per_instance_in_code[other.instances.back()]);
      }
      for (const std::string& instance :
           std::set<std::string>(other.instances.begin(), other.instances.end())) {
        most.per_instance = std::max(most.per_instance, ++per_instance[instance]);
      }
    }
    most.in_code = std::max(most.in_code, in_code);
    most.in_commands = std::max(most.in_commands, in_commands);
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::microseconds(begins ? 300 : 100));
    mutex.lock();
  }

  std::mutex mutex;
  std::map<std::thread::id, Thread> threads;
};

// What the host judged of a frame's reading, and from which frame's Start.
struct FrameVerdict {
  long frame = 0;  // from 1
  hostsim::Verdict verdict = hostsim::Verdict::NoReading;
  std::optional<long> start_frame;
};

struct RuleCase {
  const hostsim::LockRuleEntry* rule;
  hostsim::Order order;
  std::string name;  // "span_on_demand"

  friend void PrintTo(const RuleCase& rule_case, std::ostream* os) { *os << rule_case.name; }
};

// Each rule --lock offers, in the table's order, on demand, then each in sequence.
std::vector<RuleCase> RuleCases() {
  std::vector<RuleCase> cases;
  for (const hostsim::Order order : {hostsim::Order::OnDemand, hostsim::Order::Sequential}) {
    for (const hostsim::LockRuleEntry& rule : hostsim::LOCK_RULES) {
      if (rule.offered) {
        cases.push_back({&rule, order,
                         std::string(rule.name) +
                             (order == hostsim::Order::OnDemand ? "_on_demand" : "_in_sequence")});
      }
    }
  }
  return cases;
}

class LockRuleTest : public ModuleTest, public ::testing::WithParamInterface<RuleCase> {
 protected:
  Meetings Render() {
    SetUpEffect();
    host.SetRecording(false);
    CountingWatch watch;
    hostsim::WatchModuleCode(&watch);
    // Under a rule that lets go in callbacks (call) threads must also be
    // seen to meet inside commands, and a reading to come from another
    // frame's Start, or the test would prove nothing; on a loaded machine, and under valgrind,
    // which runs one thread at a time, that can take a dozen batches of
    // frames (measured there with eight such runs side by side).
    for (int batch = 0; batch < 20; ++batch) {
      if (batch > 0 && (!GetParam().rule->LetsGoInCallbacks() ||
                        (watch.most.in_commands > 1 && AnyFromAnotherStart()))) {
        break;
      }
      hostsim::TimingOptions options;
      options.width = 16;
      options.height = 8;
      options.work = hostsim::Work::BusyWait;
      options.busy_ms = 0.2;
      options.order = GetParam().order;
      options.threads = 4;
      options.lock = GetParam().rule->value;
      long reported = 0;
      {
        JudgedRender judged(
            hostsim::RunShape{.frames = 40, .threads = options.threads}, host,
            [&](long frame, hostsim::Reading&& report) {
              EXPECT_EQ(report.err, PF_Err_NONE) << "frame " << frame + 1;
              EXPECT_TRUE(report.judgement.module_ms.has_value()) << "frame " << frame + 1;
              EXPECT_EQ(frame, reported++) << "reported in frame order";
              verdicts.push_back({frame + 1, report.judgement.verdict, report.start_frame});
            });
        hostsim::TimingRun run(host, options, judged.recorder());
        run.RenderFrames(40);
      }
      EXPECT_EQ(reported, 40);
    }
    hostsim::WatchModuleCode(nullptr);
    EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    ExpectClean();
    return watch.most;
  }

  [[nodiscard]] bool AnyFromAnotherStart() const {
    return std::any_of(verdicts.begin(), verdicts.end(), [](const FrameVerdict& judged) {
      return judged.verdict == hostsim::Verdict::LaterStart;
    });
  }

  std::vector<FrameVerdict> verdicts;
};

// A lock held over what renders inside a command keeps whole commands to one
// thread, one let go in callbacks only the module's own code; the module's
// one lock in all the module, an instance's in that instance.
TEST_P(LockRuleTest, LetsThreadsIntoTheModuleOnlyAsTheRuleSays) {
  const Meetings most = Render();
  const hostsim::LockRuleEntry& rule = *GetParam().rule;
  if (rule.HeldOverRenders() && rule.per_instance) {
    EXPECT_EQ(most.per_instance, 1) << "an instance's commands are one thread's";
  }
  if (rule.HeldOverRenders() && !rule.per_instance) {
    EXPECT_EQ(most.in_commands, 1) << "a command is one thread's, callbacks included";
  }
  if (rule.LetsGoInCallbacks() && rule.per_instance) {
    EXPECT_EQ(most.per_instance_in_code, 1) << "an instance's code runs on one thread at a time";
  }
  if (rule.LetsGoInCallbacks() && !rule.per_instance) {
    EXPECT_EQ(most.in_code, 1) << "the module's code runs on one thread at a time";
  }
  if (rule.LetsGoInCallbacks()) {
    EXPECT_GT(most.in_commands, 1) << "threads meet inside commands, in callbacks";
  }
}

// Each frame's verdict agrees with the Start its reading came from: exact or
// with other work only from its own, a later Start only from another
// frame's. On demand, a rule that holds a lock over the Stop's whole render
// keeps every span to itself; one that lets go in callbacks lets other
// frames' Starts in.
TEST_P(LockRuleTest, JudgesEachFrameByTheStartItsReadingCameFrom) {
  Render();
  ASSERT_FALSE(verdicts.empty());
  for (const FrameVerdict& judged : verdicts) {
    SCOPED_TRACE("frame " + std::to_string(judged.frame));
    ASSERT_TRUE(judged.start_frame.has_value()) << "a Start renders in every frame";
    // The three verdicts a frame rendered whole can get; any other, among
    // them one VERDICTS gains later, is a failure here.
    const hostsim::Verdict verdict = judged.verdict;
    if (verdict == hostsim::Verdict::Exact || verdict == hostsim::Verdict::IncludesOtherWork) {
      EXPECT_EQ(*judged.start_frame, judged.frame);
    } else if (verdict == hostsim::Verdict::LaterStart) {
      EXPECT_NE(*judged.start_frame, judged.frame);
    } else {
      ADD_FAILURE() << "a frame rendered whole is never " << VerdictName(verdict);
    }
  }
  const bool on_demand = GetParam().order == hostsim::Order::OnDemand;
  if (on_demand && GetParam().rule->HeldOverRenders()) {
    EXPECT_FALSE(AnyFromAnotherStart()) << "the Stop's lock keeps other Starts out of its span";
  }
  if (GetParam().rule->LetsGoInCallbacks()) {
    EXPECT_TRUE(AnyFromAnotherStart()) << "another frame's Start falls inside some span";
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LockRuleTest, ::testing::ValuesIn(RuleCases()),
                         [](const auto& test) {
                           std::string name = test.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A module that loads its stamp late, after host calls that let other
// threads' Starts in, shows readings from stamps taken after them. The judge
// calls a reading exact only where its number fits its own Start's window,
// and says of each reading that no Start explains that it fits none; the
// real module's readings always fit one. Returns how many fit none.
long JudgeEveryReading(const hostsim::PluginModule& module, bool faulty) {
  hostsim::Host host(module.entry_point());
  EXPECT_EQ(host.GlobalSetup().err, PF_Err_NONE);
  EXPECT_EQ(host.ParamsSetup().err, PF_Err_NONE);
  host.SetRecording(false);
  hostsim::TimingOptions options;
  options.width = 16;
  options.height = 8;
  options.work = hostsim::Work::None;
  options.threads = 8;
  options.lock = LockRule::Call;
  long unexplained = 0;
  {
    JudgedRender render(hostsim::RunShape{.frames = 2000, .threads = options.threads}, host,
                        [&](long frame, hostsim::Reading&& reading) {
                          const hostsim::Judgement& judged = reading.judgement;
                          SCOPED_TRACE("frame " + std::to_string(frame + 1) + ": " + judged.note);
                          EXPECT_EQ(reading.err, PF_Err_NONE);
                          if (!judged.module_ms) {
                            ADD_FAILURE() << "no reading";
                            return;
                          }
                          if (judged.verdict == hostsim::Verdict::Exact) {
                            EXPECT_GE(*judged.module_ms, 0.0);
                            EXPECT_EQ(reading.start_frame, frame + 1);
                            EXPECT_TRUE(judged.used_stamp && judged.reading_window &&
                                        hostsim::Fits(*judged.module_ms, *judged.used_stamp,
                                                      *judged.reading_window));
                          }
                          if (judged.verdict == hostsim::Verdict::FitsNoStart) {
                            EXPECT_TRUE(faulty) << "the real module's reading fits no Start";
                            ++unexplained;
                          }
                          if (*judged.module_ms < 0.0) {
                            EXPECT_EQ(judged.verdict, hostsim::Verdict::FitsNoStart);
                          }
                        });
    hostsim::TimingRun run(host, options, render.recorder());
    run.RenderFrames(2000);
  }
  EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
  return unexplained;
}

TEST(LateStampRead, IsNeverCalledExactWhereItsNumberDoesNotFit) {
  const std::filesystem::path real = hostsim::DefaultModulePath();
  const hostsim::PluginModule late(
      std::filesystem::path(real).replace_filename("LateReadModule" + real.extension().string()));
  const long late_unexplained = JudgeEveryReading(late, true);
  EXPECT_EQ(JudgeEveryReading(Module(), false), 0);
  // Which readings come from a late stamp is the scheduler's; how many, the test says.
  RecordProperty("late_readings_that_fit_no_start", static_cast<int>(late_unexplained));
  std::printf("the late-read module: %ld of 2000 readings fit no Start\n", late_unexplained);
}

}  // namespace
}  // namespace timepiece_test
