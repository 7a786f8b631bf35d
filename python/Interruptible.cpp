/*
 * Runs work with the interpreter lock released, retaking it briefly for each signal check. The
 * work and this function share one progress object, whose stop flag carries the interruption
 * across.
 */
#include "Interruptible.h"

#include <chrono>
#include <future>

namespace corvanel_python {

namespace py = pybind11;

int RunInterruptible(const std::function<int(ThinningProgress&)>& work, bool shortWork) {
    constexpr auto kWake = std::chrono::milliseconds(50);
    ThinningProgress progress;
    if (shortWork) {
        py::gil_scoped_release release;
        return work(progress);
    }
    bool interrupted = false;
    std::future<int> result;
    {
        py::gil_scoped_release release;
        result = std::async(std::launch::async, [&] { return work(progress); });
        while (result.wait_for(kWake) != std::future_status::ready) {
            const py::gil_scoped_acquire acquire;
            if (PyErr_CheckSignals() != 0) {
                interrupted = true;
                progress.stop.store(true, std::memory_order_relaxed);
                break;
            }
        }
        // The thread holds work and progress by reference, so this frame must not unwind before it
        // ends.
        result.wait();
    }
    if (interrupted) {
        // The work's own outcome no longer matters; its error, if any, goes.
        try {
            result.get();
        } catch (...) {
        }
        // Takes over the Python error that PyErr_CheckSignals left set.
        throw py::error_already_set();
    }
    return result.get();
}

}  // namespace corvanel_python
