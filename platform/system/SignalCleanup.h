#pragma once

#include <csignal>
#include <string>

namespace platform {

// A named temporary file that an interrupt must not leave behind. While one
// of these lives, SIGINT, SIGTERM or SIGHUP removes the file before the
// signal ends the process as it would have. A signal that the process
// ignores or handles itself is left alone: it does not end the process, and
// the file's owner removes the file as usual. SIGKILL cannot be caught; the
// writer avoids named temporary files wherever the system allows.
class RemovedOnSignal {
public:
    // `name` is a plain name (no '/') in the folder open as `folder`; both
    // must stay valid until this is destroyed. Without a free slot (more
    // than a few saves at once) the file is simply not watched.
    RemovedOnSignal(int folder, const std::string& name);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
    int slot_;
};

// Holds SIGINT, SIGTERM and SIGHUP back from this thread for its lifetime,
// for the few calls that create or rename a temporary file and register it:
// a signal between them would otherwise find a file that is not yet, or no
// longer, watched. A held signal arrives at the end.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

}  // namespace platform
