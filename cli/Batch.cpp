#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/engine/Threads.h"
#include "cli/BatchProgress.h"
#include "cli/DescriptorLimit.h"
#include "cli/InterruptWatch.h"
#include "cli/LoadInput.h"
#include "cli/SameFile.h"
#include "cli/SavePicture.h"
#include "cli/ThinFile.h"

namespace {

// As many files at once as asked, or as the open-file limit allows when
// that is fewer, which is said once.
int CappedByTheDescriptors(int asked, Console& console) {
    const int allowed = JobsTheDescriptorsAllow();
    if (asked <= allowed) return asked;
    console.Say("the open-file limit (ulimit -n " + std::to_string(OpenFileLimit()) + ") allows " +
                std::to_string(allowed) + (allowed == 1 ? " file" : " files") +
                " at once; thinning " + std::to_string(allowed) + " at once instead of " +
                std::to_string(asked));
    return allowed;
}

constexpr auto kRedrawEvery = std::chrono::seconds(1);

// DIR/<stem>.<ext> for each input.
std::vector<FileJob> Plan(const Options& options) {
    const OutputFormat format = options.format.value_or(OutputFormat::Bmp);
    std::vector<FileJob> jobs;
    for (const std::string& input : options.inputs) {
        const std::filesystem::path name = std::filesystem::path(input).stem();
        const std::filesystem::path output =
            std::filesystem::path(options.outputDir) / (name.string() + OutputExtension(format));
        std::string graph;  // beside the output, with the --graph file's extension
        if (!options.graph.empty())
            graph = (std::filesystem::path(options.outputDir) /
                     (name.string() + std::filesystem::path(options.graph).extension().string()))
                        .string();
        jobs.push_back({input, output.string(), format, true, false, graph});
    }
    return jobs;
}

// Two inputs of one name in different folders, or with different
// extensions, would write one file: the first result would be lost.
bool OutputsClash(const std::vector<FileJob>& jobs, Console& console) {
    std::map<std::string, const FileJob*> seen;
    for (const FileJob& job : jobs) {
        const auto [place, fresh] = seen.emplace(job.output, &job);
        if (!fresh) {
            console.Say(InputName(place->second->input) + " and " + InputName(job.input) +
                        " would both be written to " + OutputName(job.output));
            return true;
        }
    }
    return false;
}

int JobsToRun(const Options& options, std::size_t files, Console& console) {
    const int asked = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(options.jobs > 0 ? options.jobs : UsableCores()), files));
    return CappedByTheDescriptors(asked, console);
}

// The files handed out to the workers one at a time, and their outcomes.
class Work {
public:
    explicit Work(std::vector<FileJob> jobs) : jobs_(std::move(jobs)), outcomes_(jobs_.size()) {}

    void RunWorker(const Options& options, Console& console) {
        for (std::size_t i = next_++; i < jobs_.size(); i = next_++) {
            outcomes_[i] = ThinFile(jobs_[i], options, console);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                ++done_;
                if (outcomes_[i] != kSuccess) ++failed_;
            }
            changed_.notify_one();
        }
    }

    // Waits until more than `known` files are done or the time has passed;
    // the files done.
    int WaitForMoreThan(int known, std::chrono::steady_clock::duration most) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, most, [&] { return done_ > known; });
        return done_;
    }

    int Total() const { return static_cast<int>(jobs_.size()); }

    // "N done, N failed, N not started", for a batch stopped half-way; the
    // files under way then are among those not started.
    std::string Interrupted() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::to_string(done_ - failed_) + " done, " + std::to_string(failed_) + " failed, " +
               std::to_string(Total() - done_) + " not started";
    }
    const std::vector<ExitStatus>& Outcomes() const { return outcomes_; }

private:
    std::vector<FileJob> jobs_;
    std::vector<ExitStatus> outcomes_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;  // or failed
    int failed_ = 0;
};

ExitStatus Summed(const std::vector<ExitStatus>& outcomes, Console& console) {
    const auto failed =
        std::count_if(outcomes.begin(), outcomes.end(), [](ExitStatus s) { return s != kSuccess; });
    const auto done = static_cast<std::ptrdiff_t>(outcomes.size()) - failed;
    console.Say(std::to_string(done) + " done, " + std::to_string(failed) + " failed");
    const auto any = [&](ExitStatus status) {
        return std::find(outcomes.begin(), outcomes.end(), status) != outcomes.end();
    };
    // The order sets the precedence: one failed save outweighs any number of failed loads.
    if (any(kCannotSave)) return kCannotSave;
    if (any(kCannotLoad)) return kCannotLoad;
    return kSuccess;
}

// An output that is one of the inputs (`*.bmp --output-dir .`) would
// replace a scan by its result.
bool OutputIsAnInputOfTheBatch(const std::vector<FileJob>& jobs, Console& console) {
    std::vector<std::string> inputs, outputs;
    for (const FileJob& job : jobs) {
        inputs.push_back(job.input);
        outputs.push_back(job.output);
    }
    const std::optional<std::string> problem = OutputIsAnInput(inputs, outputs);
    if (problem) console.Say(*problem);
    return problem.has_value();
}

}  // namespace

ExitStatus RunBatch(const Options& options, Console& console) {
    std::vector<FileJob> jobs = Plan(options);
    if (OutputsClash(jobs, console) || OutputIsAnInputOfTheBatch(jobs, console)) return kUsage;
    const int workers = JobsToRun(options, options.inputs.size(), console);
    for (FileJob& job : jobs) job.oneThread = workers > 1;
    Work work(std::move(jobs));
    const InterruptWatch interrupts([&] {
        console.ClearStatus();
        console.Say(work.Interrupted());
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i) {
        try {
            threads.emplace_back([&] { work.RunWorker(options, console); });
        } catch (const std::system_error&) {
            if (threads.empty()) throw;
            break;  // the workers there are take all the files
        }
    }
    for (int done = 0; done < work.Total();) {
        console.ShowStatus(
            BatchProgress(done, work.Total(), std::chrono::steady_clock::now() - start));
        done = work.WaitForMoreThan(done, kRedrawEvery);
    }
    for (std::thread& thread : threads) thread.join();
    console.ClearStatus();
    return Summed(work.Outcomes(), console);
}
