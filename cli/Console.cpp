#include "cli/Console.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Back to the start of the line and erase to its end.
constexpr char kEraseLine[] = "\r\033[K";

}  // namespace

Console::Console() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void Console::Say(const std::string& text) {
    Print("corvanel-thin: " + text);
}

void Console::Print(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (status_.empty()) {
        Write(line + "\n");
    } else {
        Write(kEraseLine + line + "\n" + status_);
    }
}

void Console::ShowStatus(const std::string& text) {
    if (!terminal_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
    Write(kEraseLine + status_);
}

void Console::ClearStatus() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (status_.empty()) return;
    status_.clear();
    Write(kEraseLine);
}

// Unbuffered and whole, so lines from several threads never mix.
void Console::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to tell it
        done += static_cast<std::size_t>(n);
    }
}
