#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "platform/ui/ProgressBox.h"

class QWidget;

namespace platform {

// What the progress box says: its caption, its line of text and the caption
// of its cancel button.
struct ProgressTexts {
    QString caption;
    QString text;
    QString cancel;
};

// Runs long work on a thread of its own while this thread's event loop goes
// on, so the windows keep repainting and reacting. Work that takes longer
// than the delay gets a modal progress box over the owner, which shows how
// far it has come and lets the user stop it.
class TBackgroundWork {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{500};

    TBackgroundWork(QWidget* owner, ProgressTexts texts);

    std::chrono::milliseconds Delay() const noexcept { return delay_; }
    void SetDelay(std::chrono::milliseconds delay) noexcept { delay_ = delay; }

    // Runs work to its end and tells whether it was asked to stop meanwhile;
    // an error that escapes work is raised again here. While it runs, read
    // is called on this thread now and then for the box, and stop is called
    // once, on this thread, when the user cancels the box, when Stop is
    // called, or when the application quits; work should then end soon.
    // Whatever work touches is its own until Run returns.
    bool Run(const std::function<void()>& work, const std::function<ProgressReading()>& read,
             const std::function<void()>& stop);

    bool Running() const noexcept { return stop_ != nullptr; }
    // Asks the running work to stop; nothing when none runs.
    void Stop();

private:
    QWidget* owner_;
    ProgressTexts texts_;
    std::chrono::milliseconds delay_ = kDefaultDelay;
    const std::function<void()>* stop_ = nullptr;  // while Run runs
    bool stopAsked_ = false;
};

}  // namespace platform
