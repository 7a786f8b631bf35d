#include "platform/ui/Application.h"

#include <QFileInfo>
#include <QFont>

#include "platform/ui/MessageBoxes.h"

namespace platform {

QString ApplicationTitle(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
    if (name.isEmpty()) return name;
    // The first character may be a surrogate pair; it stays as it is.
    const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString ErrorBoxText(const QString& message) {
    // Every character but ASCII sorts after ".", and so does the low
    // surrogate that ends a character outside the BMP: the last UTF-16 unit
    // decides as the last character would.
    if (message.isEmpty() || message.back() <= u'.') return message;
    return message + u'.';
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), title_(ApplicationTitle(applicationFilePath())) {
    // The window's stored layout names the Windows font "ＭＳ Ｐゴシック",
    // which Debian has no alias for; IPA P Gothic has the same proportional
    // design and metrics close to it.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
}

TApplication* TApplication::Instance() noexcept {
    return dynamic_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::ShowException(const std::string& message) const {
    ShowMessageBox(QMessageBox::Critical, title_, ErrorBoxText(QString::fromStdString(message)));
}

}  // namespace platform
