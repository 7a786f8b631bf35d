#pragma once

// Long work that Ctrl-C stops: the work runs on a thread of its own while
// the caller's thread, without the interpreter lock, wakes every 50 ms to let
// Python run its signal handlers. A handler that raises (KeyboardInterrupt)
// sets the work's stop flag; the work ends at its next row and the error is
// raised here.

#include <pybind11/pybind11.h>

#include <functional>

#include "app/engine/Progress.h"

namespace corvanel_python {

// Called with the interpreter lock held. Returns work's result, or raises
// what work raised or what a signal handler raised. Work known to be short
// (well under 100 ms) runs on this thread, sparing a thread's start.
int RunInterruptible(const std::function<int(ThinningProgress&)>& work, bool shortWork = false);

}  // namespace corvanel_python
