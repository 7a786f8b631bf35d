#pragma once

#include <QApplication>
#include <QString>
#include <string>

#include "platform/raster/Error.h"

namespace platform {

// The title the class library gives a program: the executable's file name
// without its directory and without everything from its first "." on, with
// every character after the first in lower case ("/opt/THIN.Tool.exe" gives
// "Thin").
QString ApplicationTitle(const QString& executablePath);

// The error box's text: the message, with "." appended when it is not empty
// and its last character sorts after "." (so Japanese text gets one, and text
// ending in "." or a space does not).
QString ErrorBoxText(const QString& message);

// The application object: Qt's application plus the class library's title
// and the error box for errors that escape a command.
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
    // done. A platform error shows its message, any other error an empty one.
    template <class Command>
    void Guard(Command&& command) const {
        try {
            command();
        } catch (const Error& error) {
            ShowException(error.what());
        } catch (...) {
            ShowException({});
        }
    }

private:
    QString title_;
};

}  // namespace platform
