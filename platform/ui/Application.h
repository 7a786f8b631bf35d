#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <new>
#include <string>

namespace platform {

// The program's title, the caption of its boxes: the executable's file name
// without its directory and without everything from its first "." on, with
// every character after the first in lower case ("/opt/THIN.Tool.exe" gives
// "Thin").
QString ApplicationTitle(const QString& executablePath);

// The error box's text: the message, with "." appended when it is not empty
// and its last character sorts after "." (so Japanese text gets one, and text
// ending in "." or a space does not).
QString ErrorBoxText(const QString& message);

// The application object: Qt's application plus the program's title and the
// error box for errors that escape a command.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    // The running application object; null when the program runs a plain
    // QApplication.
    static TApplication* Instance() noexcept;

    const QString& Title() const noexcept { return title_; }

    // The error box: caption the title, the stop icon, one "OK", the message
    // completed by ErrorBoxText. Disables the other windows while open.
    void ShowException(const std::string& message) const;

    // Runs a command to its end. An error that escapes it is shown in the
    // error box and the program goes on; what the command had done stays
    // done. The box says "メモリが不足しています" for memory running out, the
    // error's own message for any other standard error, and nothing for an
    // error that carries no message.
    template <class Command>
    void Guard(Command&& command) const {
        try {
            command();
        } catch (const std::bad_alloc&) {
            ShowException(kOutOfMemory);
        } catch (const std::exception& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException({});
        }
    }

    // The error box's text for memory running out.
    static constexpr char kOutOfMemory[] = "メモリが不足しています";

private:
    QString title_;
};

}  // namespace platform
