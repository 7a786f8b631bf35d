#pragma once

#include <mutex>
#include <string>

// Standard error, shared by the threads of one run: whole message lines,
// and on a terminal one status line under them, redrawn in place.
class Console {
public:
    // The status line is drawn only when standard error is a terminal.
    Console();

    bool IsTerminal() const noexcept { return terminal_; }

    // One line, "corvanel-thin: " and the text; a status line shown is
    // moved below it.
    void Say(const std::string& text);
    // A line as it stands (the step timings).
    void Print(const std::string& line);

    // Draws the status line in place of the last one; nothing when standard
    // error is not a terminal.
    void ShowStatus(const std::string& text);
    // Erases the status line.
    void ClearStatus();

private:
    void Write(const std::string& bytes);

    bool terminal_;
    std::mutex mutex_;
    std::string status_;  // shown now; empty when none
};
