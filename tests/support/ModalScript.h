#pragma once

// Drives the modal windows a command opens (file dialogs, message boxes)
// from inside their own event loops, the way a user would answer them.

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

namespace testing_support {

// What a message box showed.
struct BoxSeen {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool defaultIsEscape = false;  // the one button answers both Enter and Esc
    bool applicationModal = false;
    int textWidth = 0;  // of the text as laid out, in pixels
    int textLines = 0;
};

// Answers the modal windows that appear, one step per window, in order. A
// modal window beyond the steps is noted and closed, so a test fails instead
// of waiting for an answer that never comes.
class ModalScript {
public:
    using Step = std::function<void(ModalScript&, QWidget*)>;

    explicit ModalScript(std::vector<Step> steps = {}) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

    // Every step ran and nothing else asked for an answer.
    bool Done() const { return next_ == steps_.size() && problems_.isEmpty(); }
    // Why Done() is false, for the failure message.
    QString Problems() const {
        QStringList all = problems_;
        if (next_ < steps_.size())
            all << QStringLiteral("%1 of %2 modal windows never appeared")
                       .arg(steps_.size() - next_)
                       .arg(steps_.size());
        return all.join(QStringLiteral("; "));
    }
    void Note(const QString& problem) { problems_ << problem; }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == current_) return;
        current_ = modal;
        // Answered from a posted call rather than from the timer: an answer
        // may open a modal window of its own, and a timer does not fire
        // again while its handler runs.
        QMetaObject::invokeMethod(
            &timer_,
            [this, window = QPointer<QWidget>(modal)] {
                if (window) Answer(window);
            },
            Qt::QueuedConnection);
    }

    void Answer(QWidget* modal) {
        if (next_ < steps_.size()) {
            steps_[next_++](*this, modal);
            return;
        }
        const auto* box = qobject_cast<QMessageBox*>(modal);
        problems_ << QStringLiteral("unexpected %1 \"%2\" %3")
                         .arg(QString::fromLatin1(modal->metaObject()->className()),
                              modal->windowTitle(), box ? box->text() : QString());
        modal->close();
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QStringList problems_;
    QPointer<QWidget> current_;
    QTimer timer_;
};

// Types fileName into a file dialog and accepts it. The name goes into the
// dialog's own line edit, as typed, so the dialog applies its own rules
// (default extension, overwrite question) to it.
inline ModalScript::Step TypeFileName(const QString& fileName) {
    return [fileName](ModalScript& script, QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* edit =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (edit == nullptr) {
            script.Note(QStringLiteral("expected Qt's own file dialog"));
            modal->close();
            return;
        }
        // Typed, so in the focused line edit of the active dialog: the dialog
        // then drops a file it had selected for the name it offered.
        if (!QTest::qWaitForWindowActive(dialog) || !edit->hasFocus())
            script.Note(QStringLiteral("the file name box had no focus"));
        edit->setText(fileName);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Open button does
        if (dialog->isVisible()) {
            script.Note(QStringLiteral("the dialog refused \"%1\"").arg(fileName));
            dialog->reject();
        }
    };
}

// What a file dialog offered.
struct FileDialogSeen {
    bool fileDialog = false;
    QString directory;
    QString typedName;
    QStringList nameFilters;
    QString defaultSuffix;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    bool confirmsOverwrite = true;
    bool nativeDialog = true;
    QRect frame;  // where it stood on the screen, frame included
};

// Cancels a file dialog, noting what it offered.
inline ModalScript::Step Cancel(FileDialogSeen* seen = nullptr) {
    return [seen](ModalScript&, QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (seen != nullptr && dialog != nullptr) {
            seen->fileDialog = true;
            seen->directory = dialog->directory().absolutePath();
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                seen->typedName = edit->text();
            seen->nameFilters = dialog->nameFilters();
            seen->defaultSuffix = dialog->defaultSuffix();
            seen->fileMode = dialog->fileMode();
            seen->acceptMode = dialog->acceptMode();
            seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen->nativeDialog = !dialog->testOption(QFileDialog::DontUseNativeDialog);
            seen->frame = dialog->frameGeometry();
        }
        modal->close();
    };
}

// Notes what a message box shows and presses its first button.
inline ModalScript::Step Answer(BoxSeen& seen) {
    return [&seen](ModalScript& script, QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            script.Note(QStringLiteral("expected a message box"));
            modal->close();
            return;
        }
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
        seen.defaultIsEscape = box->buttons().size() == 1 &&
                               box->defaultButton() == box->buttons().first() &&
                               box->escapeButton() == box->buttons().first();
        seen.applicationModal = box->windowModality() == Qt::ApplicationModal;
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const QFontMetrics metrics = label->fontMetrics();
            seen.textWidth = label->width();
            // A fallback font for Japanese may make a line a little lower.
            seen.textLines =
                qRound(double(label->heightForWidth(label->width())) / metrics.lineSpacing());
        }
        if (box->buttons().isEmpty())
            box->close();
        else
            box->buttons().first()->click();
    };
}

// What a progress box showed once its bar followed the work.
struct ProgressSeen {
    QString caption;
    QString text;
    QStringList buttons;
    bool applicationModal = false;
    int maximum = 0;
    QString barText;
};

// How a progress box is answered: not at all (the work runs to its end), or
// stopped with its button, with Esc, or with the window's close box.
enum class ProgressAnswer { Watch, CancelButton, Escape, CloseBox };

// Notes what a progress box shows once its bar has a maximum, then answers it.
inline ModalScript::Step AnswerProgress(ProgressSeen& seen, ProgressAnswer answer) {
    return [&seen, answer](ModalScript& script, QWidget* modal) {
        auto* bar = modal->findChild<QProgressBar*>();
        auto* label = modal->findChild<QLabel*>();
        if (bar == nullptr || label == nullptr) {
            script.Note(QStringLiteral("expected a progress box"));
            modal->close();
            return;
        }
        seen.caption = modal->windowTitle();
        seen.text = label->text();
        for (const QPushButton* button : modal->findChildren<QPushButton*>())
            seen.buttons << button->text();
        seen.applicationModal = modal->windowModality() == Qt::ApplicationModal;
        // Until the work has reached its first pass the bar is a busy bar.
        // (The box cannot go while this step runs: it goes when the work's
        // event loop, which runs this step, ends.)
        // Slow builds (ThreadSanitizer) take long over the first pass.
        if (!QTest::qWaitFor([&] { return bar->maximum() > 0; }, 120000))
            script.Note(QStringLiteral("the progress bar never followed a pass"));
        seen.maximum = bar->maximum();
        seen.barText = bar->text();
        switch (answer) {
            case ProgressAnswer::Watch:
                return;
            case ProgressAnswer::CancelButton:
                modal->findChild<QPushButton*>()->click();
                return;
            case ProgressAnswer::Escape:
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            case ProgressAnswer::CloseBox:
                modal->close();
                return;
        }
    };
}

}  // namespace testing_support
