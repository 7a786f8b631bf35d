#include "app/MainWindow.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include "app/Binarize.h"
#include "app/Texts.h"
#include "app/Thinning.h"
#include "platform/raster/Messages.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"

namespace {

std::string LocalFileName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

}  // namespace

TForm1::TForm1() : OpenDialog1(this), SaveDialog1(this) {
    // The layout is designed at 96 pixels per inch, so its 9-point font is
    // 12 pixels high whatever the screen says.
    QFont formFont = font();
    formFont.setPixelSize(qRound(formFont.pointSizeF() * 96 / 72));
    setFont(formFont);

    OpenDialog1.SetFilter(QString::fromUtf8(texts::kBitmapFilter));
    SaveDialog1.SetFilter(QString::fromUtf8(texts::kBitmapFilter));
    SaveDialog1.SetDefaultExt(QStringLiteral("bmp"));

    // Buttons are auto-default (in the layout) so Enter runs the focused
    // one; outside a dialog that makes none of them a default button.
    OnClick(Button1, &TForm1::Button1Click);
    OnClick(Button2, &TForm1::Button2Click);
    OnClick(Button3, &TForm1::Button3Click);
    Button1->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8)
        store.SetQuantizeJpegColours(true);

    // The empty store: the picture control shrinks to 0 x 0 and the window
    // to its buttons.
    Publish();
}

void TForm1::Button1Click(QObject*) {
    if (!OpenDialog1.Execute()) return;
    const std::string fileName = LocalFileName(OpenDialog1.FileName());
    const bool loaded = store.Load(fileName);
    if (loaded && !store.Is24Bit()) platform::ShowConfirmation(QString::fromUtf8(texts::kNot24Bit));
    Publish();
    // Load keeps the reason to itself, but the user must learn that it failed.
    if (!loaded) throw platform::Error(platform::messages::CannotOpenFile(fileName));
}

void TForm1::Button3Click(QObject*) {
    Binarize(128);
    Thin();
    Publish();
}

void TForm1::Button2Click(QObject*) {
    // An empty picture would write a 0-byte file over whatever had the name.
    if (Image1->Picture().Empty()) throw platform::Error(texts::kNothingToSave);
    if (!SaveDialog1.Execute()) return;
    Image1->Picture().SaveToFile(LocalFileName(SaveDialog1.FileName()));
}

void TForm1::Binarize(int threshold) {
    ::Binarize(store, threshold);
    Publish();
}

void TForm1::Thin() {
    const platform::TBitmap& shown = Image1->Picture();
    ::Thin(store, shown.Width(), shown.Height(), ThinningThreads(shown.Width(), shown.Height()));
}

// Image1 shares the store's raster (or empties with none); the window follows
// its size at once and repaints when the message loop next runs.
void TForm1::Publish() {
    Image1->Assign(store.Bitmap());
    FitToControls();
}

// The client area is the bounding box of the visible controls from (0, 0),
// and the user cannot resize it.
void TForm1::FitToControls() {
    QSize extent(0, 0);
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow() && !control->isHidden())
            extent = extent.expandedTo(
                {control->x() + control->width(), control->y() + control->height()});
    setFixedSize(extent);
}

void TForm1::OnClick(QPushButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        platform::TApplication::Instance()->Guard([&] { (this->*handler)(button); });
    });
}
