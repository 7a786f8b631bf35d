#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/BatchProgress.h"
#include "cli/ThinFile.h"

namespace {

constexpr auto kRedrawEvery = std::chrono::seconds(1);

// DIR/<stem>.<ext> for each input.
std::vector<FileJob> Plan(const Options& options, bool oneThread) {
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
        jobs.push_back({input, output.string(), format, true, oneThread, graph});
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
            console.Say(place->second->input + " and " + job.input + " would both be written to " +
                        job.output);
            return true;
        }
    }
    return false;
}

int JobsToRun(const Options& options, std::size_t files) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = options.jobs > 0 ? options.jobs : cores;
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(jobs), files));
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
    const std::vector<ExitStatus>& Outcomes() const { return outcomes_; }

private:
    std::vector<FileJob> jobs_;
    std::vector<ExitStatus> outcomes_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int done_ = 0;
};

ExitStatus Summed(const std::vector<ExitStatus>& outcomes, Console& console) {
    const auto failed =
        std::count_if(outcomes.begin(), outcomes.end(), [](ExitStatus s) { return s != kSuccess; });
    const auto done = static_cast<std::ptrdiff_t>(outcomes.size()) - failed;
    console.Say(std::to_string(done) + " done, " + std::to_string(failed) + " failed");
    const auto any = [&](ExitStatus status) {
        return std::find(outcomes.begin(), outcomes.end(), status) != outcomes.end();
    };
    if (any(kCannotSave)) return kCannotSave;
    if (any(kCannotLoad)) return kCannotLoad;
    return kSuccess;
}

}  // namespace

ExitStatus RunBatch(const Options& options, Console& console) {
    const int workers = JobsToRun(options, options.inputs.size());
    std::vector<FileJob> jobs = Plan(options, workers > 1);
    if (OutputsClash(jobs, console)) return kUsage;
    Work work(std::move(jobs));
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
