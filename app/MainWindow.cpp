#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>

#include "app/Texts.h"
#include "app/engine/Binarize.h"
#include "app/engine/Thinning.h"
#include "platform/system/Error.h"
#include "platform/system/Messages.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"

namespace {

std::string LocalFileName(const QString& fileName) {
    return QFile::encodeName(fileName).toStdString();
}

QString Title() {
    return platform::ApplicationTitle(QCoreApplication::applicationFilePath());
}

platform::ProgressTexts ThinningBoxTexts() {
    return {Title(), QString::fromUtf8(texts::kThinning), QString::fromUtf8(texts::kCancel)};
}

// The bar fills with the rows of the oldest pass still running and names the
// pass: how many passes a picture needs is known only at the end. Until the
// engine reports its first pass (while binarising and setting up) it is a
// busy bar.
platform::ProgressReading Reading(const ThinningProgress& progress) {
    const int pass = progress.pass.load(std::memory_order_relaxed);
    if (pass == 0) return {};
    return {static_cast<int>(progress.row.load(std::memory_order_relaxed)),
            static_cast<int>(progress.rows.load(std::memory_order_relaxed)),
            QString::fromUtf8(texts::kThinningPass).arg(pass)};
}

// The one local file a drag brings; empty for anything else.
QString DraggedFile(const QMimeData* data) {
    const QList<QUrl> urls = data->urls();
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

}  // namespace

TForm1::TForm1() : OpenDialog1(this), SaveDialog1(this), BackgroundWork1(this, ThinningBoxTexts()) {
    // The layout is designed at 96 pixels per inch, so its 9-point font is
    // 12 pixels high whatever the screen says.
    QFont formFont = font();
    formFont.setPixelSize(qRound(formFont.pointSizeF() * 96 / 72));
    setFont(formFont);
    // Task bars show the program by its title; the caption stays as laid out.
    setWindowIconText(Title());

    OpenDialog1.SetFilter(QString::fromUtf8(texts::kBitmapFilter));
    SaveDialog1.SetFilter(QString::fromUtf8(texts::kBitmapFilter));
    SaveDialog1.SetDefaultExt(QStringLiteral("bmp"));

    // Buttons are auto-default (in the layout) so Enter runs the focused
    // one; outside a dialog that makes none of them a default button.
    OnClick(Button1, &TForm1::Button1Click);
    OnClick(Button2, &TForm1::Button2Click);
    OnClick(Button3, &TForm1::Button3Click);
    AddShortcuts();
    AddViewKeys();
    ScrollBox1->SetRoom([this] { return ClientRoom() - QSize(ScrollBox1->x(), ScrollBox1->y()); });
    ScrollBox1->SetLayOut([this] { FitToControls(); });
    Button1->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && screen->depth() <= 8)
        store.SetQuantizeJpegColours(true);

    // The empty store: the picture control shrinks to 0 x 0 and the window
    // to its buttons.
    Publish();
}

void TForm1::Button1Click(QObject*) {
    if (!OpenDialog1.Execute()) return;
    Open(OpenDialog1.FileName());
}

void TForm1::Button3Click(QObject*) {
    // The picture shown stays until the result is ready, and gives the
    // thinning its bounds.
    const platform::TBitmap& shown = Image1->Picture();
    const int width = shown.Width();
    const int height = shown.Height();
    // What a cancel puts back; it shares the pixels until binarisation
    // writes to the store.
    platform::TBitmap before;
    if (store.Bitmap() != nullptr) before.Assign(*store.Bitmap());

    ThinningProgress progress;
    bool stopped = false;
    try {
        stopped = BackgroundWork1.Run(
            [&] {
                Binarize(kDefaultThreshold);
                Thin(width, height, progress);
            },
            [&] { return Reading(progress); },
            [&] { progress.stop.store(true, std::memory_order_relaxed); });
    } catch (...) {
        // What had been done stays done, and shows.
        Publish();
        throw;
    }
    if (stopped) {
        store.Assign(before);
        return;
    }
    Image1->SetOpened(&opened);
    Publish();
}

void TForm1::Button2Click(QObject*) {
    // An empty picture would write a 0-byte file over whatever had the name.
    if (Image1->Picture().Empty()) throw platform::Error(texts::kNothingToSave);
    if (!SaveDialog1.Execute()) return;
    Image1->Picture().SaveToFile(LocalFileName(SaveDialog1.FileName()));
}

void TForm1::Open(const QString& fileName) {
    const std::string name = LocalFileName(fileName);
    const bool loaded = store.Load(name);
    if (loaded && !store.Is24Bit()) platform::ShowConfirmation(QString::fromUtf8(texts::kNot24Bit));
    KeepAsOpened();
    Publish();
    ScrollBox1->ZoomForOpening();
    ScrollToTopLeft();
    // Load keeps the reason to itself, but the user must learn that it failed.
    if (!loaded) throw platform::Error(platform::messages::CannotOpenFile(name));
}

// What a thinning will be compared with; until one, there is nothing to
// compare and the result is all there is to show.
void TForm1::KeepAsOpened() {
    opened.Clear();
    if (store.Bitmap() != nullptr) opened.Assign(*store.Bitmap());
    Image1->SetOpened(nullptr);
    Image1->SetView(platform::TImage::View::Result);
}

void TForm1::Binarize(int threshold) {
    ::Binarize(store, threshold);
}

void TForm1::Thin(int W, int H, ThinningProgress& progress) {
    ::Thin(store, W, H, ThinningThreads(W, H), &progress);
}

// Closing while thinning stops it: the window goes at once, and the thinning
// puts the picture back as it ends.
void TForm1::closeEvent(QCloseEvent* event) {
    BackgroundWork1.Stop();
    QWidget::closeEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!BackgroundWork1.Running() && !DraggedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// A dropped file opens as if Open had been given its name.
void TForm1::dropEvent(QDropEvent* event) {
    const QString fileName = DraggedFile(event->mimeData());
    if (BackgroundWork1.Running() || fileName.isEmpty()) return;
    event->acceptProposedAction();
    // Once the drop has ended, so that the program the file came from is
    // not kept waiting while a box is open.
    QMetaObject::invokeMethod(
        this,
        [this, fileName] {
            RunCommand([&] {
                OpenDialog1.SetFileName(fileName);
                Open(fileName);
            });
        },
        Qt::QueuedConnection);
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
    FitScrollBox();
    QSize extent(0, 0);
    for (const QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isWindow() && !control->isHidden())
            extent = extent.expandedTo(
                {control->x() + control->width(), control->y() + control->height()});
    setFixedSize(extent);
    KeepOnScreen();
}

// The scroll box is exactly the picture's size while the screen has room for
// it. Past that it takes the room there is, with a scroll bar in each
// direction the picture does not fit; a bar takes room from the other
// direction, which may then need a bar too.
void TForm1::FitScrollBox() {
    const QSize picture = Image1->size();
    const QSize room = ClientRoom() - QSize(ScrollBox1->x(), ScrollBox1->y());
    const int barWidth = ScrollBox1->verticalScrollBar()->sizeHint().width();
    const int barHeight = ScrollBox1->horizontalScrollBar()->sizeHint().height();
    bool wide = picture.width() > room.width();
    bool tall = picture.height() > room.height();
    tall = tall || (wide && picture.height() + barHeight > room.height());
    wide = wide || (tall && picture.width() + barWidth > room.width());

    ScrollBox1->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    ScrollBox1->setVerticalScrollBarPolicy(tall ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    ScrollBox1->resize(std::min(picture.width() + (tall ? barWidth : 0), room.width()),
                       std::min(picture.height() + (wide ? barHeight : 0), room.height()));
    for (const auto& [key, bar] : scrollKeys)
        key->setEnabled(bar->orientation() == Qt::Horizontal ? wide : tall);
}

// The client area the screen that holds the window has room for: its
// available area less the window's frame.
QSize TForm1::ClientRoom() const {
    const QSize frame = frameGeometry().size() - size();
    return screen()->availableGeometry().size() - frame;
}

// A window that reaches past the screen's available area moves into it, as
// far as it has to.
void TForm1::KeepOnScreen() {
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int left =
        std::max(std::min(frame.left(), area.right() + 1 - frame.width()), area.left());
    const int top = std::max(std::min(frame.top(), area.bottom() + 1 - frame.height()), area.top());
    if (QPoint(left, top) != frame.topLeft()) move(left, top);
}

void TForm1::ScrollToTopLeft() {
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

// Runs a command through the application's error box, unless a thinning runs.
void TForm1::RunCommand(const std::function<void()>& command) {
    if (BackgroundWork1.Running()) return;
    platform::TApplication::Instance()->Guard(command);
}

void TForm1::OnClick(QPushButton* button, void (TForm1::*handler)(QObject*)) {
    connect(button, &QPushButton::clicked, this,
            [this, button, handler] { RunCommand([&] { (this->*handler)(button); }); });
}

// Ctrl+O, Ctrl+S and Ctrl+T press Open, Save and Thin (their captions name no
// key). The arrow keys scroll a picture that is bigger than its scroll box,
// whichever button has the focus; otherwise they do what they always do.
void TForm1::AddShortcuts() {
    const std::pair<QKeyCombination, QPushButton*> commands[] = {{Qt::CTRL | Qt::Key_O, Button1},
                                                                 {Qt::CTRL | Qt::Key_S, Button2},
                                                                 {Qt::CTRL | Qt::Key_T, Button3}};
    for (const auto& [keys, button] : commands)
        connect(new QShortcut(keys, this), &QShortcut::activated, button, &QPushButton::click);

    QScrollBar* across = ScrollBox1->horizontalScrollBar();
    QScrollBar* down = ScrollBox1->verticalScrollBar();
    const struct {
        Qt::Key key;
        QScrollBar* bar;
        QAbstractSlider::SliderAction step;
    } arrows[] = {{Qt::Key_Left, across, QAbstractSlider::SliderSingleStepSub},
                  {Qt::Key_Right, across, QAbstractSlider::SliderSingleStepAdd},
                  {Qt::Key_Up, down, QAbstractSlider::SliderSingleStepSub},
                  {Qt::Key_Down, down, QAbstractSlider::SliderSingleStepAdd}};
    for (const auto& arrow : arrows) {
        auto* key = new QShortcut(arrow.key, this);
        connect(key, &QShortcut::activated, arrow.bar,
                [bar = arrow.bar, step = arrow.step] { bar->triggerAction(step); });
        scrollKeys.emplace_back(key, arrow.bar);
    }
}

// The zoom: Ctrl++ (or Ctrl+=, for keyboards whose plus needs Shift) and
// Ctrl+- step about the middle of the picture shown, Ctrl+0 shows it at
// 100 % and Ctrl+9 fits it in the window. After a thinning, O shows the
// picture as opened and R the result in red over it; the same key again
// shows the result alone.
void TForm1::AddViewKeys() {
    const std::pair<QKeyCombination, void (platform::TScrollBox::*)()> zooms[] = {
        {Qt::CTRL | Qt::Key_Plus, &platform::TScrollBox::StepIn},
        {Qt::CTRL | Qt::Key_Equal, &platform::TScrollBox::StepIn},
        {Qt::CTRL | Qt::Key_Minus, &platform::TScrollBox::StepOut},
        {Qt::CTRL | Qt::Key_0, &platform::TScrollBox::ZoomToNatural},
        {Qt::CTRL | Qt::Key_9, &platform::TScrollBox::Fit}};
    for (const auto& [keys, zoom] : zooms)
        connect(new QShortcut(keys, this), &QShortcut::activated, ScrollBox1,
                [box = ScrollBox1, zoom = zoom] { (box->*zoom)(); });
    using View = platform::TImage::View;
    const std::pair<Qt::Key, View> views[] = {{Qt::Key_O, View::AsOpened},
                                              {Qt::Key_R, View::OverOpened}};
    for (const auto& [key, view] : views)
        connect(new QShortcut(key, this), &QShortcut::activated, this,
                [this, view = view] { ToggleView(view); });
}

void TForm1::ToggleView(platform::TImage::View view) {
    Image1->SetView(Image1->ChosenView() == view ? platform::TImage::View::Result : view);
}
