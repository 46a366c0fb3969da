/*
 * Sorts a timing run's readings into running statistics and prints them as the closing summary.
 * Add() counts each reading's verdict, then feeds the finite ones to the figures of all readings,
 * to those of the exact ones and to the errors kept by verdict; Print() shows these together with
 * the pace it is given. Frames without a reading are only counted, through Failed(), and are not
 * part of the summary's frame total. Printing reorders the samples behind the medians, which is
 * why Print() is not const.
 */
#include "hostsim/report/run_summary.h"
#include "hostsim/base/streams.h"

#include <cstdio>

#include "hostsim/base/text.h"

namespace hostsim {

std::string ReportMs(double value) {
  return Readable(value, 6) + " ms";
}

namespace {

const char* LockName(LockRule rule) {
  return LockRuleOf(rule).name.data();
}

void Header(const char* first) {
  hostsim::Print("  %-28s %16s %16s %16s %16s %16s\n", first, "minimum", "median", "mean",
                 "95th percentile", "maximum");
}

// An empty Summary gets no row, as its minimum and maximum are still infinities. Minimum, mean and
// maximum cover every value added, the median and percentile only the sample kept.
void Row(const std::string& name, Summary& summary) {
  if (summary.empty()) {
    return;
  }
  const double median = summary.Median();
  // Nearest rank: for 24 values, 0.95 * 24 = 22.8 rounds up to 23, so the 23rd smallest is shown.
  const double percentile = summary.Percentile(0.95);
  hostsim::Print("  %-28s %16s %16s %16s %16s %16s\n", name.c_str(),
                 ReportMs(summary.min()).c_str(), ReportMs(median).c_str(),
                 ReportMs(summary.Mean()).c_str(), ReportMs(percentile).c_str(),
                 ReportMs(summary.max()).c_str());
}

// "exact, from its own Start" or "later Start, from the Start of frame 4".
std::string VerdictOfFirst(const Reading& reading) {
  std::string text(VerdictName(reading.judgement.verdict));
  if (reading.start_frame) {
    text += ", measured from frame " + std::to_string(*reading.start_frame) + "'s Start";
  } else if (reading.judgement.verdict != Verdict::FitsNoStart) {
    text += ", measured from set-up";
  }
  return text;
}

}  // namespace

// figures is sized from shown, so shown must stay declared first in the header: members are
// initialised in that order.
RunSummary::Figures::Figures() : shown(SummaryColumns()), figures(shown.size()) {}

void RunSummary::Figures::Add(const Reading& reading) {
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // A column without a value for this reading adds nothing, so columns may hold different
    // counts.
    if (const std::optional<double> ms = shown[i]->cell(reading).ms) {
      figures[i].Add(*ms);
    }
  }
}

void RunSummary::Figures::Print() {
  Header("");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Row(std::string(shown[i]->summary), figures[i]);
  }
}

void RunSummary::Add(const Reading& reading) {
  const Verdict verdict = reading.judgement.verdict;
  // Counted before the check for a finite number, so that AnyFailed() sees a reading that fits no
  // Start even when it shows no such number.
  ++verdicts[VerdictIndex(verdict)];
  if (reading.frame == 1) {
    first_frame = reading;
  }
  if (!reading.judgement.module_ms) {
    ++non_finite;
    return;
  }
  all.Add(reading);
  if (verdict == Verdict::Exact) {
    exact.Add(reading);
  }
  if (const std::optional<double> error = reading.error_ms()) {
    errors[VerdictIndex(verdict)].Add(*error);
  }
}

std::string RunSummary::VerdictCounts() const {
  std::string counts;
  for (const VerdictEntry& named : VERDICTS) {
    const long count = verdicts[VerdictIndex(named.value)];
    // Zero counts are dropped except for the exact ones, so a run without any still says 0 exact.
    if (count > 0 || named.value == Verdict::Exact) {
      counts +=
          (counts.empty() ? "" : ", ") + std::to_string(count) + " " + std::string(named.words);
    }
  }
  return counts;
}

void RunSummary::Print(const TimingOptions& settings, const Pace& pace, double counter_read_ns) {
  const auto frames =
      static_cast<unsigned long long>(all.count()) + static_cast<unsigned long long>(non_finite);
  // With 22 finite and 2 non-finite readings there are 24 frames, and all 24 must be exact for the
  // further tables to be left out.
  const bool all_exact = verdicts[VerdictIndex(Verdict::Exact)] == static_cast<long>(frames);
  hostsim::Print("\nsummary of %llu frame%s%s:\n", frames, frames == 1 ? "" : "s",
                 all.sampled() ? " (medians of a uniform sample)" : "");
  const std::string threads =
      settings.threads > 1
          ? std::to_string(settings.threads) + " threads, --lock " + LockName(settings.lock)
          : std::string("1 thread");
  hostsim::Print("  %llu frame%s on %s: %s\n", frames, frames == 1 ? "" : "s", threads.c_str(),
                 VerdictCounts().c_str());
  if (non_finite > 0) {
    hostsim::Print(
        "  %ld reading%s no finite number of milliseconds: counted above, left out of the "
        "figures below\n",
        non_finite, non_finite == 1 ? " is" : "s are");
  }
  if (all.count() > 0) {
    if (!all_exact) {
      hostsim::Print("  all readings:\n");
    }
    all.Print();
    if (!all_exact && exact.count() > 0) {
      hostsim::Print("  the exact readings alone:\n");
      exact.Print();
    }
    if (!all_exact) {
      hostsim::Print("  the error (module - own span) by verdict:\n");
      Header("");
      for (const VerdictEntry& named : VERDICTS) {
        // The number in brackets counts all the errors of the verdict, not only those in its
        // smaller sample; a verdict without errors has no row.
        Summary& errors_of = errors[VerdictIndex(named.value)];
        Row(std::string(named.name) + " (" + std::to_string(errors_of.size()) + ")", errors_of);
      }
    }
  }
  if (pace.seconds > 0) {
    hostsim::Print("  rendered %ld frame%s in %s s: %s frames a second\n", pace.rendered,
                   pace.rendered == 1 ? "" : "s", Fixed(pace.seconds, 3).c_str(),
                   Fixed(static_cast<double>(pace.rendered) / pace.seconds, 1).c_str());
  }
  if (settings.threads > 1) {
    // With a lock for each instance the held times are summed, so the share can pass 100%: two
    // locks held 1.5 s each in 2 s give 150.0%.
    const bool per_instance = LockRuleOf(settings.lock).per_instance;
    hostsim::Print("  the module's lock%s held for %s%% of that time%s\n",
                   per_instance ? "s were" : " was", Fixed(100.0 * pace.lock_share, 1).c_str(),
                   per_instance ? ", added over the instances' locks" : "");
  }
  if (first_frame) {
    const Judgement& judged = first_frame->judgement;
    // The temporary strings live until the whole call ends, so their c_str() pointers stay valid
    // for the printing.
    hostsim::Print("  frame 1 alone (a cold first frame): module %s, own span %s; %s\n",
                   judged.module_ms
                       ? ReportMs(*judged.module_ms).c_str()
                       : ("'" + PrintableText(judged.non_finite.value_or("")) + "'").c_str(),
                   judged.own_span_ms ? ReportMs(*judged.own_span_ms).c_str() : "none",
                   VerdictOfFirst(*first_frame).c_str());
  }
  if (failed > 0) {
    hostsim::Print("  %ld frame%s failed\n", failed, failed == 1 ? "" : "s");
  }
  if (const long unexplained = verdicts[VerdictIndex(Verdict::FitsNoStart)]; unexplained > 0) {
    hostsim::Print(
        "  %ld reading%s no Start explains: the module showed a time that no stamp taken before "
        "%s reading gives\n",
        unexplained, unexplained == 1 ? "" : "s", unexplained == 1 ? "its" : "their");
  }
  hostsim::Print("one reading of the counter costs %s ns here\n",
                 Fixed(counter_read_ns, 1).c_str());
}

}  // namespace hostsim
