#pragma once

// Drives the modal windows a command opens (file dialogs, message boxes)
// from inside their own event loops, the way a user would answer them.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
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
        if (box->buttons().isEmpty())
            box->close();
        else
            box->buttons().first()->click();
    };
}

}  // namespace testing_support
