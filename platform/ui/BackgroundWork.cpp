#include "platform/ui/BackgroundWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

namespace platform {

namespace {
// How often the box asks how far the work has come.
constexpr std::chrono::milliseconds kReadInterval{50};
}  // namespace

TBackgroundWork::TBackgroundWork(QWidget* owner, ProgressTexts texts)
    : owner_(owner), texts_(std::move(texts)) {}

bool TBackgroundWork::Run(const std::function<void()>& work,
                          const std::function<ProgressReading()>& read,
                          const std::function<void()>& stop) {
    stop_ = &stop;
    stopAsked_ = false;
    struct Idle {
        TBackgroundWork& self;
        ~Idle() { self.stop_ = nullptr; }
    } idleAfter{*this};

    QEventLoop loop;
    // Made here and only posted by the work's thread, so that nothing but
    // the join hands memory from that thread to this one.
    auto quit = std::make_unique<QEvent>(QEvent::Quit);
    std::atomic<bool> finished{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
        QCoreApplication::postEvent(&loop, quit.release());
    });

    std::unique_ptr<TProgressBox> box;
    QTimer reader;
    reader.setInterval(kReadInterval);
    QObject::connect(&reader, &QTimer::timeout, &reader, [&] { box->SetProgress(read()); });
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &delay, [&] {
        if (finished.load(std::memory_order_relaxed)) return;
        box = std::make_unique<TProgressBox>(owner_, texts_.caption, texts_.text, texts_.cancel);
        box->setWindowModality(Qt::ApplicationModal);
        QObject::connect(box.get(), &QDialog::rejected, box.get(), [this] { Stop(); });
        box->SetProgress(read());
        box->show();
        reader.start();
    });
    delay.start(delay_);

    loop.exec();
    // The loop also ends when the application quits; the work must not
    // outlive it.
    if (!finished.load(std::memory_order_acquire)) Stop();
    worker.join();
    if (error) std::rethrow_exception(error);
    return stopAsked_;
}

void TBackgroundWork::Stop() {
    if (stop_ == nullptr || stopAsked_) return;
    stopAsked_ = true;
    (*stop_)();
}

}  // namespace platform
