// The main window driven as a user drives it: through its buttons, the real
// file dialogs and the message boxes that follow.

#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtTest>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>

#include "app/MainWindow.h"
#include "app/engine/Binarize.h"
#include "app/engine/Thinning.h"
#include "platform/system/Messages.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewDrawing.h"
#include "support/BmpBuilder.h"
#include "support/ModalScript.h"
#include "support/TestFiles.h"

using testing_support::Answer;
using testing_support::BoxSeen;
using testing_support::Cancel;
using testing_support::ModalScript;
using testing_support::TempDir;
using testing_support::TypeFileName;

namespace {

const QString kNot24Bit =
    QStringLiteral("画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．");
// This program's title by the title rule, the error box's caption.
const QString kTitle = QStringLiteral("window_tests");

using PixelFn = std::function<QColor(int x, int y)>;

// Blue, green, red triples for Bmp24, top row first.
std::vector<std::uint8_t> Pixels(int width, int height, const PixelFn& colour) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = colour(x, y);
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.green()),
                          static_cast<std::uint8_t>(c.red())});
        }
    return bytes;
}

std::vector<std::uint8_t> Bmp24(int width, int height, const PixelFn& colour) {
    return testing_support::Bmp24(width, height, Pixels(width, height, colour));
}

// A colour table of the 256 greys, index i grey i.
std::vector<std::array<std::uint8_t, 3>> GreyPalette() {
    std::vector<std::array<std::uint8_t, 3>> greys;
    greys.reserve(256);
    for (int i = 0; i < 256; ++i)
        greys.push_back({std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
    return greys;
}

// An 8-bit picture with a grey colour table, its greys in a pattern.
std::vector<std::uint8_t> Bmp8Grey(int width, int height) {
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(static_cast<std::uint8_t>(x * 40 + y * 7));
    return testing_support::Bmp8(width, height, GreyPalette(), indices);
}

QColor Patterned(int x, int y) {
    return QColor((x * 50) % 256, (y * 80) % 256, (x * 13 + y * 29) % 256);
}

// White, with a black square of side 3 whose top-left pixel is (3, 3).
QColor SquareOnWhite(int x, int y) {
    return x >= 3 && x < 6 && y >= 3 && y < 6 ? QColor(Qt::black) : QColor(Qt::white);
}

enum class Fixture { Bmp24, Bmp8, GreyJpeg, ColourJpeg };
}  // namespace
Q_DECLARE_METATYPE(Fixture)
Q_DECLARE_METATYPE(testing_support::ProgressAnswer)
namespace {

// Writes a 4 x 3 picture of the given kind.
void WriteFixture(Fixture kind, const QString& fileName) {
    switch (kind) {
        case Fixture::Bmp24:
            testing_support::WriteBytes(fileName.toStdString(), Bmp24(4, 3, Patterned));
            return;
        case Fixture::Bmp8:
            testing_support::WriteBytes(fileName.toStdString(), Bmp8Grey(4, 3));
            return;
        case Fixture::GreyJpeg:
        case Fixture::ColourJpeg: {
            const bool grey = kind == Fixture::GreyJpeg;
            QImage image(4, 3, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, Patterned(x, y));
            image.save(fileName, "JPG", 95);
            return;
        }
    }
}

// Runs a click with the given answers to the modal windows it opens; empty
// when every answer was used and nothing else asked.
QString Click(QAbstractButton* button, std::vector<ModalScript::Step> steps = {}) {
    ModalScript script(std::move(steps));
    button->click();
    return script.Done() ? QString() : script.Problems();
}

QString Path(const TempDir& dir, const char* name) {
    return QString::fromStdString(dir.File(name));
}

// The names in the folder, in order, hidden ones included.
QStringList Listing(const TempDir& dir) {
    QStringList names;
    for (const std::string& name : testing_support::Listing(dir.Path()))
        names.append(QString::fromStdString(name));
    return names;
}

// Shows the window and opens the file through the Open dialog; empty when
// that went as a user would see it. Offscreen, nothing gives the window its
// activation back after the dialog, so this does.
QString ShowAndOpen(TForm1& form, const QString& file) {
    form.show();
    QString problems = Click(form.Button1, {TypeFileName(file)});
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        problems += QStringLiteral(" the window stays inactive");
    return problems;
}

// Waits until the picture is drawn from its pyramids and the level shown at
// a change of zoom has gone from its corner, so that later grabs compare.
bool Settled(const TForm1& form) {
    return QTest::qWaitFor(
        [&] { return form.Image1->ViewsReady() && !form.ScrollBox1->LevelLabel()->isVisible(); },
        10000);
}

// Presses keys on whatever has the focus.
void Press(QKeyCombination keys) {
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
}

// Turns the wheel over a point of the scroll box's viewport, by notches
// (positive away from the user), with the given keys held.
void Wheel(TForm1& form, QPoint at, int notches, Qt::KeyboardModifiers keys) {
    QWidget* viewport = form.ScrollBox1->viewport();
    // To the viewport: a real wheel event goes up to it from the picture
    // under the pointer, which does not take it; a sent one would not.
    QWheelEvent wheel(QPointF(at), viewport->mapToGlobal(QPointF(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// The point of the picture under a point of the viewport.
QPointF PictureUnder(const TForm1& form, QPoint at) {
    return form.Image1->PicturePoint(
        form.Image1->mapFrom(form.ScrollBox1->viewport(), QPointF(at)));
}

// The picture's level that fits it in the room the window can have on the
// first screen, frame included.
double FittedLevel(const TForm1& form, QSize picture) {
    const QSize frame = form.frameGeometry().size() - form.size();
    const QSize room = form.screen()->availableGeometry().size() - frame - QSize(88, 0);
    return std::min(
        {1.0, double(room.width()) / picture.width(), double(room.height()) / picture.height()});
}

// Where the picture control stands in the window's client area.
QRect PictureArea(const TForm1& form) {
    return {form.Image1->mapTo(&form, QPoint(0, 0)), form.Image1->size()};
}

// A page of dark ink with small light holes in a grid of 64 pixels, an A4
// scan's size by default. Binarisation changes every byte of it, and
// thinning the ink between the holes takes many passes: a few hundred
// milliseconds, long enough for a progress box with a lowered delay.
bool InHole(int x, int y) {
    return x % 64 < 6 && y % 64 < 6;
}

std::vector<std::uint8_t> DarkPage24(int width = 2480, int height = 3508) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, i += 3) {
            const bool hole = InHole(x, y);
            pixels[i] = hole ? 220 : 40 + x % 50;            // blue
            pixels[i + 1] = hole ? 230 : 30 + y % 40;        // green
            pixels[i + 2] = hole ? 240 : 20 + (x + y) % 30;  // red
        }
    return testing_support::Bmp24(width, height, pixels);
}

// The same page as an 8-bit picture with a grey colour table.
std::vector<std::uint8_t> DarkPage8(int width = 2480, int height = 3508) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) indices[i++] = InHole(x, y) ? 230 : 20 + (x + y) % 40;
    return testing_support::Bmp8(width, height, GreyPalette(), indices);
}

// Where two rasters differ, as the failure message; empty when they hold the
// same picture byte for byte.
QString RasterDifference(const platform::TBitmap& seen, const platform::TBitmap& expected) {
    if (seen.Width() != expected.Width() || seen.Height() != expected.Height())
        return QStringLiteral("size %1 x %2, expected %3 x %4")
            .arg(seen.Width())
            .arg(seen.Height())
            .arg(expected.Width())
            .arg(expected.Height());
    if (seen.PixelFormat() != expected.PixelFormat()) return QStringLiteral("another pixel format");
    if (seen.ColourTable() != expected.ColourTable()) return QStringLiteral("another colour table");
    for (int y = 0; y < seen.Height(); ++y)
        if (!std::equal(seen.ScanLine(y), seen.ScanLine(y) + seen.RowBytes(), expected.ScanLine(y)))
            return QStringLiteral("row %1 differs").arg(y);
    return {};
}

// The picture in the file as the store loads it.
platform::TBitmap Loaded(const QString& fileName) {
    Cimg store;
    if (!store.Load(fileName.toStdString())) return {};
    return *store.Bitmap();
}

// White, with dark strokes 5 to 9 pixels wide: a crossing, a box and a
// slanted bar, which thin to lines with a junction.
QColor Strokes(int x, int y) {
    const bool across = y >= 40 && y < 47 && x >= 10 && x < 150;
    const bool down = x >= 70 && x < 79 && y >= 10 && y < 110;
    const bool box =
        x >= 100 && x < 140 && y >= 70 && y < 100 && !(x >= 105 && x < 135 && y >= 75 && y < 95);
    const bool slant = std::abs((x - 20) - (y - 60)) < 4 && x >= 20 && x < 60;
    return across || down || box || slant ? QColor(40, 30, 90) : QColor(235, 230, 215);
}

// Random one-pixel lines across, down and slanting, and single dots, black
// on white: a thinned drawing, which thinning leaves as it is.
std::vector<std::uint8_t> ThinLines24(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 255);
    std::mt19937 random(2027);
    const auto put = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 0;
    };
    std::uniform_int_distribution<int> across(0, width - 1), down(0, height - 1), kind(0, 3),
        length(20, 600);
    for (int line = 0; line < 300; ++line) {
        const int x = across(random), y = down(random), n = length(random), k = kind(random);
        for (int i = 0; i < (k == 3 ? 1 : n); ++i) put(x + (k == 1 ? 0 : i), y + (k == 0 ? 0 : i));
    }
    return testing_support::Bmp24(width, height, pixels);
}

bool BlackAt(const platform::TBitmap& picture, int x, int y) {
    return picture.ScanLine(y)[3 * x] == 0;
}

// Where the picture control's drawing of a black-and-white picture loses a
// black pixel (a shown pixel white whose block holds one) or shows one that
// is not there (black with none in or next to its block); empty when it
// does neither.
QString LostOrAddedBlack(const TForm1& form) {
    const platform::TBitmap& picture = form.Image1->Picture();
    const QImage shown = form.Image1->grab().toImage();
    const int w = picture.Width(), h = picture.Height();
    if (shown.size() != form.Image1->size()) return QStringLiteral("grabbed another size");
    for (int y = 0; y < shown.height(); ++y) {
        const platform::Span down = platform::SourceSpan(y, h, shown.height());
        for (int x = 0; x < shown.width(); ++x) {
            const platform::Span across = platform::SourceSpan(x, w, shown.width());
            const int grow = across.end - across.first;
            bool inBlock = false, near = false;
            for (int v = std::max(0, down.first - grow); v < std::min(h, down.end + grow); ++v)
                for (int u = std::max(0, across.first - grow); u < std::min(w, across.end + grow);
                     ++u) {
                    if (!BlackAt(picture, u, v)) continue;
                    near = true;
                    inBlock = inBlock || (v >= down.first && v < down.end && u >= across.first &&
                                          u < across.end);
                }
            const QColor colour = shown.pixelColor(x, y);
            if (colour != Qt::black && colour != Qt::white)
                return QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(colour.name());
            if (inBlock && colour != Qt::black)
                return QStringLiteral("(%1, %2) lost its black").arg(x).arg(y);
            if (!near && colour == Qt::black)
                return QStringLiteral("(%1, %2) is black for nothing").arg(x).arg(y);
        }
    }
    return {};
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The stored layout as the window shows it at start.
    void layout() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvanel"));
        QCOMPARE(form.pos(), QPoint(185, 198));
        QCOMPARE(form.size(), QSize(88, 137));
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(PictureArea(form), QRect(88, 0, 0, 0));
        QCOMPARE(form.ScrollBox1->geometry(), QRect(88, 0, 0, 0));
        const struct {
            QPushButton* button;
            QRect geometry;
            QString caption;
        } buttons[] = {{form.Button1, {0, 24, 81, 33}, "開く"},
                       {form.Button3, {0, 64, 81, 33}, "細線化"},
                       {form.Button2, {0, 104, 81, 33}, "保存"}};
        for (const auto& b : buttons) {
            QCOMPARE(b.button->geometry(), b.geometry);
            QCOMPARE(b.button->text(), b.caption);  // no "&": no accelerator
            // Only the focused button answers Enter; none is the default.
            QCOMPARE(b.button->isDefault(), b.button == QApplication::focusWidget());
        }
        QCOMPARE(form.font().pixelSize(), 12);
        QCOMPARE(QFontInfo(form.Button1->font()).family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(form.windowIcon().availableSizes(), QList<QSize>{QSize(52, 52)});
        // What task bars show for the program: its title.
        QCOMPARE(form.windowIconText(), kTitle);
    }

    // Focus starts on Open; Tab goes Open, Save, Thin.
    void keyboardOrder() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        for (QWidget* next :
             {static_cast<QWidget*>(form.Button2), static_cast<QWidget*>(form.Button3),
              static_cast<QWidget*>(form.Button1)}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Enter, the keypad's Enter and Space run the focused button.
    void keysRunFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysRunFocusedButton() {
        QFETCH(int, key);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        testing_support::FileDialogSeen seen;
        ModalScript script({Cancel(&seen)});
        QTest::keyClick(form.Button1, Qt::Key(key));
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QVERIFY(seen.fileDialog);
    }

    // The client area is (88 + W) x max(137, H), the picture at natural size
    // at the picture control's top-left corner.
    void clientSizeFollowsPicture_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("client");
        QTest::newRow("100 x 100") << QSize(100, 100) << QSize(188, 137);
        QTest::newRow("300 x 50") << QSize(300, 50) << QSize(388, 137);
        QTest::newRow("40 x 400") << QSize(40, 400) << QSize(128, 400);
    }
    void clientSizeFollowsPicture() {
        QFETCH(QSize, picture);
        QFETCH(QSize, client);
        TempDir dir;
        const QString file = Path(dir, "picture.bmp");
        testing_support::WriteBytes(file.toStdString(),
                                    Bmp24(picture.width(), picture.height(), Patterned));
        TForm1 form;
        form.show();
        QCOMPARE(Click(form.Button1, {TypeFileName(file)}), QString());
        QCOMPARE(form.size(), client);
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(PictureArea(form), QRect(QPoint(88, 0), picture));
        QCOMPARE(form.ScrollBox1->geometry(), QRect(QPoint(88, 0), picture));
        QVERIFY(!form.ScrollBox1->horizontalScrollBar()->isVisible());
        QVERIFY(!form.ScrollBox1->verticalScrollBar()->isVisible());
        // At 100 %, with nothing over the picture.
        QCOMPARE(form.Image1->Zoom(), 1.0);
        QVERIFY(!form.ScrollBox1->LevelLabel()->isVisible());
        const QImage shown = form.grab().toImage();
        for (const QPoint p :
             {QPoint(0, 0), QPoint(picture.width() - 1, 0), QPoint(0, picture.height() - 1),
              QPoint(picture.width() - 1, picture.height() - 1)})
            QCOMPARE(shown.pixelColor(p + QPoint(88, 0)), Patterned(p.x(), p.y()));
    }

    // The 24-bit warning, for pictures that do not load as 24-bit rasters.
    void openWarnsOfOther24BitKinds_data() {
        QTest::addColumn<Fixture>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("warns");
        QTest::newRow("24-bit BMP") << Fixture::Bmp24 << "picture.bmp" << false;
        QTest::newRow("8-bit BMP") << Fixture::Bmp8 << "picture.bmp" << true;
        QTest::newRow("greyscale JPEG") << Fixture::GreyJpeg << "picture.jpg" << true;
        QTest::newRow("colour JPEG") << Fixture::ColourJpeg << "picture.jpg" << false;
    }
    void openWarnsOfOther24BitKinds() {
        QFETCH(Fixture, kind);
        QFETCH(QString, name);
        QFETCH(bool, warns);
        TempDir dir;
        const QString file = Path(dir, name.toUtf8().constData());
        WriteFixture(kind, file);
        TForm1 form;
        BoxSeen box;
        std::vector<ModalScript::Step> steps{TypeFileName(file)};
        if (warns) steps.push_back(Answer(box));
        QCOMPARE(Click(form.Button1, steps), QString());
        if (warns) {
            QCOMPARE(box.caption, QStringLiteral("確認"));
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.text, kNot24Bit);
            QCOMPARE(box.buttons, QStringList{"OK"});
            QVERIFY(box.defaultIsEscape);
        }
        // Processing goes on: the picture is shown either way.
        QCOMPARE(form.Image1->size(), QSize(4, 3));
        QCOMPARE(form.size(), QSize(92, 137));
    }

    void thinThenSaveWritesThinnedPicture() {
        TempDir dir;
        const QString input = Path(dir, "square.bmp");
        const QString output = Path(dir, "thinned.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(9, 9, SquareOnWhite));
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        QCOMPARE(Click(form.Button3), QString());
        QCOMPARE(Click(form.Button2, {TypeFileName(output)}), QString());

        // A 3 x 3 square thins to its centre pixel.
        const auto thinned = [](int x, int y) {
            return x == 4 && y == 4 ? QColor(Qt::black) : QColor(Qt::white);
        };
        const QImage shown = form.Image1->grab().toImage();
        const QImage saved(output);
        QCOMPARE(saved.size(), QSize(9, 9));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                QCOMPARE(shown.pixelColor(x, y), thinned(x, y));
                QCOMPARE(saved.pixelColor(x, y), thinned(x, y));
            }
        const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(output.toStdString());
        QVERIFY(bytes.size() > 29);
        QCOMPARE(int(bytes[28]), 24);  // biBitCount
    }

    void saveAppendsExtensionAndReplacesFile() {
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(5, 2, Patterned));
        testing_support::WriteBytes(dir.File("out.bmp"), {'o', 'l', 'd'});
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        // No question before the existing file is replaced.
        QCOMPARE(Click(form.Button2, {TypeFileName(Path(dir, "out"))}), QString());
        QCOMPARE(Listing(dir), (QStringList{"out.bmp", "picture.bmp"}));
        const QImage saved(Path(dir, "out.bmp"));
        QCOMPARE(saved.size(), QSize(5, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x) QCOMPARE(saved.pixelColor(x, y), Patterned(x, y));
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void cancelChangesNothing() {
        QFETCH(bool, save);
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(6, 4, Patterned));
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        const QImage before = form.grab().toImage();
        const QStringList files = Listing(dir);

        testing_support::FileDialogSeen seen;
        QCOMPARE(Click(save ? form.Button2 : form.Button1, {Cancel(&seen)}), QString());
        QCOMPARE(seen.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(form.grab().toImage(), before);
        QCOMPARE(form.size(), QSize(94, 137));
        QCOMPARE(Listing(dir), files);
        QCOMPARE(form.OpenDialog1.FileName(), input);
        QCOMPARE(form.SaveDialog1.FileName(), QString());
    }

    // Both dialogs: one filter entry; Open takes any name and appends
    // nothing, Save appends ".bmp" and replaces without asking; each offers
    // the full path chosen last.
    void dialogSettings() {
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(2, 2, Patterned));
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        testing_support::FileDialogSeen open, save;
        QCOMPARE(Click(form.Button1, {Cancel(&open)}), QString());
        QCOMPARE(Click(form.Button2, {Cancel(&save)}), QString());
        for (const auto* seen : {&open, &save}) {
            QCOMPARE(seen->nameFilters, QStringList{"ビットマップ (*.bmp)"});
            QCOMPARE(seen->fileMode, QFileDialog::AnyFile);
            QVERIFY(!seen->confirmsOverwrite);
            QVERIFY(!seen->nativeDialog);
        }
        QCOMPARE(open.defaultSuffix, QString());
        QCOMPARE(save.defaultSuffix, QStringLiteral("bmp"));
        QCOMPARE(open.directory, QString::fromStdString(dir.Path().string()));
        QCOMPARE(open.typedName, QStringLiteral("picture.bmp"));
    }

    // Save with no picture writes nothing, not even over an existing file of
    // that name, and says why.
    void saveWithNothingToSave_data() {
        QTest::addColumn<bool>("afterFailedOpen");
        QTest::newRow("nothing opened yet") << false;
        QTest::newRow("after a failed open") << true;
    }
    void saveWithNothingToSave() {
        QFETCH(bool, afterFailedOpen);
        TempDir dir;
        const QString keep = Path(dir, "keep.bmp");
        testing_support::WriteBytes(keep.toStdString(), {'k', 'e', 'e', 'p'});
        TForm1 form;
        if (afterFailedOpen) {
            const QString input = Path(dir, "picture.bmp");
            testing_support::WriteBytes(input.toStdString(), Bmp24(3, 3, Patterned));
            BoxSeen failed;
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
            QCOMPARE(Click(form.Button1, {TypeFileName(Path(dir, "missing.bmp")), Answer(failed)}),
                     QString());
        }
        form.SaveDialog1.SetFileName(keep);
        BoxSeen box;
        QCOMPARE(Click(form.Button2, {Answer(box)}), QString());
        QCOMPARE(box.caption, kTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("保存する画像がありません."));
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(testing_support::ReadBytes(keep.toStdString()),
                 (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
        QCOMPARE(Listing(dir).filter(QStringLiteral("keep")), QStringList{"keep.bmp"});
    }

    // A save that fails shows the writer's message, the system's reason
    // included, in the error box, as the command line prints it.
    void failedSaveShowsTheReason() {
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(5, 2, Patterned));
        const QString output = Path(dir, "missing/out.bmp");
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        BoxSeen box;
        QCOMPARE(Click(form.Button2, {TypeFileName(output), Answer(box)}), QString());
        QCOMPARE(box.caption, kTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        // The window's Japanese whatever the locale (its tests run under an
        // English one), the name as it stands.
        QCOMPARE(box.text, "ファイル " + output + " を作成できません: " +
                               QString::fromUtf8(std::strerror(ENOENT)) + ".");
        QCOMPARE(Listing(dir), QStringList{"picture.bmp"});
    }

    // A failed Open publishes as usual and says so, without the 24-bit
    // warning.
    void failedOpen_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");  // null: no such file
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<bool>("keepsPicture");
        QTest::newRow("missing .bmp") << "missing.bmp" << QByteArray() << true << false;
        QTest::newRow("corrupt .bmp")
            << "corrupt.bmp" << QByteArray("not a bitmap") << true << false;
        QTest::newRow("empty .bmp") << "empty.bmp" << QByteArray("") << true << false;
        QTest::newRow("missing .jpg") << "missing.jpg" << QByteArray() << true << false;
        QTest::newRow("corrupt .jpg") << "corrupt.jpg" << QByteArray("not a JPEG") << true << false;
        QTest::newRow("missing .bmp, nothing open")
            << "missing.bmp" << QByteArray() << false << false;
        // An unknown extension leaves the store as it was, so the picture stays.
        QTest::newRow("unknown extension")
            << "picture.png" << QByteArray("whatever") << true << true;
    }
    void failedOpen() {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(bool, openedBefore);
        QFETCH(bool, keepsPicture);
        TempDir dir;
        const QString file = Path(dir, name.toUtf8().constData());
        if (!contents.isNull())
            testing_support::WriteBytes(file.toStdString(), {contents.begin(), contents.end()});
        TForm1 form;
        if (openedBefore) {
            const QString input = Path(dir, "good.bmp");
            testing_support::WriteBytes(input.toStdString(), Bmp24(20, 150, Patterned));
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        }
        const QImage before = form.grab().toImage();
        BoxSeen box;
        QCOMPARE(Click(form.Button1, {TypeFileName(file), Answer(box)}), QString());
        QCOMPARE(box.caption, kTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("ファイル %1 を開けません.").arg(file));
        QCOMPARE(box.buttons, QStringList{"OK"});
        if (keepsPicture) {
            QCOMPARE(form.grab().toImage(), before);
        } else {
            QCOMPARE(form.Image1->size(), QSize(0, 0));
            QVERIFY(form.Image1->Picture().Empty());
            QCOMPARE(form.size(), QSize(88, 137));
        }
    }

    // Thin with nothing to thin: before any Open nothing happens; after a
    // failed Open that followed a good one the stale size meets an empty
    // raster, which is reported (the error comes from the thinning thread).
    void thinWithoutPicture_data() {
        QTest::addColumn<bool>("afterFailedOpen");
        QTest::addColumn<QString>("error");
        QTest::newRow("before any open") << false << QString();
        QTest::newRow("after a failed open")
            << true << "スキャンライン のインデックスが範囲を越えました.";
    }
    void thinWithoutPicture() {
        QFETCH(bool, afterFailedOpen);
        QFETCH(QString, error);
        TempDir dir;
        TForm1 form;
        if (afterFailedOpen) {
            const QString input = Path(dir, "square.bmp");
            testing_support::WriteBytes(input.toStdString(), Bmp24(9, 9, SquareOnWhite));
            BoxSeen failed;
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
            QCOMPARE(Click(form.Button1, {TypeFileName(Path(dir, "missing.bmp")), Answer(failed)}),
                     QString());
        }
        BoxSeen box;
        std::vector<ModalScript::Step> steps;
        if (!error.isEmpty()) steps.push_back(Answer(box));
        QCOMPARE(Click(form.Button3, steps), QString());
        if (!error.isEmpty()) {
            QCOMPARE(box.caption, kTitle);
            QCOMPARE(box.icon, QMessageBox::Critical);
            QCOMPARE(box.text, error);
        }
        QVERIFY(form.Image1->Picture().Empty());
        QCOMPARE(form.Image1->size(), QSize(0, 0));
        QCOMPARE(form.size(), QSize(88, 137));
    }

    // A picture bigger than the screen has room for opens fitted to that
    // room, whole and without scroll bars, and says its level for a moment.
    // At 100 % (Ctrl+0) the window takes the screen's available area at most
    // (frame included) and the picture shows at natural size in a scroll
    // box, scrolled to its top left.
    void bigPictureOpensFittedAndScrollsAtFullSize_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("tall");
        QTest::newRow("A4 scan, 2480 x 3508") << QSize(2480, 3508) << true << true;
        QTest::newRow("strip, 5000 x 300") << QSize(5000, 300) << true << false;
        QTest::newRow("column, 300 x 5000") << QSize(300, 5000) << false << true;
    }
    void bigPictureOpensFittedAndScrollsAtFullSize() {
        QFETCH(QSize, picture);
        QFETCH(bool, wide);
        QFETCH(bool, tall);
        TempDir dir;
        const QString file = Path(dir, "big.bmp");
        testing_support::WriteBytes(file.toStdString(),
                                    Bmp24(picture.width(), picture.height(), Patterned));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());

        const QRect available = form.screen()->availableGeometry();
        QCOMPARE(available.size(), QSize(1280, 1024));
        QVERIFY(available.contains(form.frameGeometry()));
        const QSize frame = form.frameGeometry().size() - form.size();
        const QSize room = available.size() - frame - QSize(88, 0);
        QScrollBar* across = form.ScrollBox1->horizontalScrollBar();
        QScrollBar* down = form.ScrollBox1->verticalScrollBar();

        // Fitted: the picture fills the room in one direction at least.
        const double fitted = FittedLevel(form, picture);
        QVERIFY(fitted < 1);
        QCOMPARE(form.Image1->Zoom(), fitted);
        const QSize shown = form.Image1->size();
        QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
        QVERIFY(shown.width() == room.width() || shown.height() == room.height());
        QCOMPARE(shown, QSize(int(picture.width() * fitted + 1e-6),
                              int(picture.height() * fitted + 1e-6)));
        QVERIFY(!across->isVisible());
        QVERIFY(!down->isVisible());
        QCOMPARE(form.size(), QSize(88 + shown.width(), std::max(137, shown.height())));
        QCOMPARE(form.ScrollBox1->geometry(), QRect(QPoint(88, 0), shown));
        QLabel* level = form.ScrollBox1->LevelLabel();
        QVERIFY(level->isVisible());
        QCOMPARE(level->text(),
                 QStringLiteral("%1 %").arg(fitted * 100, 0, 'f', fitted < 0.1 ? 1 : 0));
        QVERIFY(form.ScrollBox1->viewport()->geometry().contains(level->geometry()));
        // It goes after about a second.
        QTest::qWait(form.ScrollBox1->kLevelShownMs - 300);
        QVERIFY(level->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!level->isVisible(), 1000);

        Press(Qt::CTRL | Qt::Key_0);
        QCOMPARE(form.Image1->Zoom(), 1.0);
        QCOMPARE(across->isVisible(), wide);
        QCOMPARE(down->isVisible(), tall);
        // Capped where the picture does not fit; elsewhere the picture and
        // the bar across it.
        const QSize client(
            wide ? available.width() - frame.width() : 88 + picture.width() + down->width(),
            tall ? available.height() - frame.height() : picture.height() + across->height());
        QCOMPARE(form.size(), client);
        QCOMPARE(form.ScrollBox1->geometry(), QRect(QPoint(88, 0), client - QSize(88, 0)));
        QCOMPARE(form.Image1->size(), picture);

        const QSize view = form.ScrollBox1->viewport()->size();
        QCOMPARE(across->maximum(), std::max(0, picture.width() - view.width()));
        QCOMPARE(down->maximum(), std::max(0, picture.height() - view.height()));
        across->setValue(0);
        down->setValue(0);
        QVERIFY(Settled(form));
        QCOMPARE(form.grab().toImage().pixelColor(88, 0), Patterned(0, 0));

        // Opening a small picture brings the window back to the exact size,
        // at 100 %.
        const QString small = Path(dir, "small.bmp");
        testing_support::WriteBytes(small.toStdString(), Bmp24(100, 50, Patterned));
        Press(Qt::CTRL | Qt::Key_Minus);
        QCOMPARE(Click(form.Button1, {TypeFileName(small)}), QString());
        QCOMPARE(form.Image1->Zoom(), 1.0);
        QVERIFY(!level->isVisible());
        QCOMPARE(form.size(), QSize(188, 137));
        QCOMPARE(form.ScrollBox1->geometry(), QRect(88, 0, 100, 50));
        QVERIFY(!across->isVisible());
        QVERIFY(!down->isVisible());
    }

    // The scroll bars, the wheel and the arrow keys (whichever button has
    // the focus) move the picture under its scroll box.
    void bigPictureMovesUnderScrollBox() {
        TempDir dir;
        const QString file = Path(dir, "big.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(2480, 3508, Patterned));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        Press(Qt::CTRL | Qt::Key_0);
        QScrollBar* across = form.ScrollBox1->horizontalScrollBar();
        QScrollBar* down = form.ScrollBox1->verticalScrollBar();
        // The pixel of the picture at the scroll box's top-left corner.
        const auto corner = [&] { return form.grab().toImage().pixelColor(88, 0); };

        across->setValue(301);
        down->setValue(2000);
        QCOMPARE(corner(), Patterned(301, 2000));

        QWheelEvent wheel(QPointF(50, 50),
                          form.ScrollBox1->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.ScrollBox1->viewport(), &wheel);
        QVERIFY(down->value() > 2000);
        QCOMPARE(corner(), Patterned(301, down->value()));

        across->setValue(0);
        down->setValue(0);
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        const struct {
            Qt::Key key;
            QPoint position;
        } keys[] = {{Qt::Key_Right, {1, 0}},
                    {Qt::Key_Down, {1, 1}},
                    {Qt::Key_Down, {1, 2}},
                    {Qt::Key_Left, {0, 2}},
                    {Qt::Key_Up, {0, 1}}};
        for (const auto& k : keys) {
            QTest::keyClick(QApplication::focusWidget(), k.key);
            QCOMPARE(
                QPoint(across->value(), down->value()),
                QPoint(k.position.x() * across->singleStep(), k.position.y() * down->singleStep()));
        }
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        QCOMPARE(corner(), Patterned(0, down->singleStep()));

        // Thinning keeps the place looked at and the level; a new Open starts
        // at the top left, fitted.
        form.BackgroundWork1.SetDelay(std::chrono::hours(1));  // no box, however slow
        across->setValue(500);
        down->setValue(700);
        QCOMPARE(Click(form.Button3), QString());
        QCOMPARE(QPoint(across->value(), down->value()), QPoint(500, 700));
        QCOMPARE(form.Image1->Zoom(), 1.0);
        QCOMPARE(Click(form.Button1, {TypeFileName(file)}), QString());
        QCOMPARE(QPoint(across->value(), down->value()), QPoint(0, 0));
        QCOMPARE(form.Image1->Zoom(), FittedLevel(form, {2480, 3508}));
    }

    // Thinning that takes longer than the delay shows the progress box until
    // it ends, with the picture shown before the click until the result is
    // ready; the result is the engine's.
    void longThinningShowsProgress() {
        TempDir dir;
        const QString file = Path(dir, "dark.bmp");
        testing_support::WriteBytes(file.toStdString(), DarkPage24());
        TForm1 form;
        QCOMPARE(form.BackgroundWork1.Delay(), std::chrono::milliseconds(500));
        QCOMPARE(ShowAndOpen(form, file), QString());
        QVERIFY(Settled(form));
        const QImage before = form.Image1->grab().toImage();

        form.BackgroundWork1.SetDelay(std::chrono::milliseconds(1));
        testing_support::ProgressSeen seen;
        QImage shownMeanwhile;
        QCOMPARE(Click(form.Button3, {[&](ModalScript& script, QWidget* modal) {
                           shownMeanwhile = form.Image1->grab().toImage();
                           AnswerProgress(seen, testing_support::ProgressAnswer::Watch)(script,
                                                                                        modal);
                       }}),
                 QString());
        QCOMPARE(seen.caption, kTitle);
        QCOMPARE(seen.text, QStringLiteral("細線化しています…"));
        QCOMPARE(seen.buttons, QStringList{"キャンセル"});
        QVERIFY(seen.applicationModal);
        QCOMPARE(seen.maximum, 3508);
        // The pass it had reached, by number.
        QVERIFY2(QRegularExpression(QStringLiteral("^第[1-9][0-9]*パス$"))
                     .match(seen.barText)
                     .hasMatch(),
                 qPrintable(seen.barText));
        QCOMPARE(shownMeanwhile, before);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        Cimg expected;
        QVERIFY(expected.Load(file.toStdString()));
        ::Binarize(expected, 128);
        QVERIFY(::Thin(expected, 2480, 3508) > 1);
        QCOMPARE(RasterDifference(form.Image1->Picture(), *expected.Bitmap()), QString());
        QCOMPARE(RasterDifference(*form.Store().Bitmap(), *expected.Bitmap()), QString());
    }

    // Stopping a thinning puts the store and the picture back as they were
    // before the click, binarisation included, byte for byte.
    void stoppedThinningPutsPictureBack_data() {
        using testing_support::ProgressAnswer;
        QTest::addColumn<bool>("eightBit");
        QTest::addColumn<ProgressAnswer>("answer");
        QTest::newRow("24-bit, Cancel") << false << ProgressAnswer::CancelButton;
        QTest::newRow("24-bit, Esc") << false << ProgressAnswer::Escape;
        QTest::newRow("24-bit, close box") << false << ProgressAnswer::CloseBox;
        QTest::newRow("8-bit, Cancel") << true << ProgressAnswer::CancelButton;
    }
    void stoppedThinningPutsPictureBack() {
        QFETCH(bool, eightBit);
        QFETCH(testing_support::ProgressAnswer, answer);
        TempDir dir;
        const QString file = Path(dir, "dark.bmp");
        testing_support::WriteBytes(file.toStdString(), eightBit ? DarkPage8() : DarkPage24());
        TForm1 form;
        form.show();
        BoxSeen warning;
        std::vector<ModalScript::Step> open{TypeFileName(file)};
        if (eightBit) open.push_back(Answer(warning));
        QCOMPARE(Click(form.Button1, open), QString());
        QVERIFY(Settled(form));
        const QImage before = form.grab().toImage();

        form.BackgroundWork1.SetDelay(std::chrono::milliseconds(1));
        testing_support::ProgressSeen seen;
        QCOMPARE(Click(form.Button3, {AnswerProgress(seen, answer)}), QString());
        QCOMPARE(seen.maximum, 3508);
        const platform::TBitmap original = Loaded(file);
        QCOMPARE(original.PixelFormat(), eightBit ? platform::pf8bit : platform::pf24bit);
        QCOMPARE(RasterDifference(*form.Store().Bitmap(), original), QString());
        QCOMPARE(form.Store().GetWidth(), 2480u);
        QCOMPARE(form.Store().GetHeight(), 3508u);
        QCOMPARE(RasterDifference(form.Image1->Picture(), original), QString());
        QCOMPARE(form.grab().toImage(), before);

        // Thin again, to the end: the same result as from a fresh open.
        form.BackgroundWork1.SetDelay(std::chrono::hours(1));
        QCOMPARE(Click(form.Button3), QString());
        Cimg expected;
        QVERIFY(expected.Load(file.toStdString()));
        ::Binarize(expected, 128);
        ::Thin(expected, 2480, 3508);
        QCOMPARE(RasterDifference(form.Image1->Picture(), *expected.Bitmap()), QString());
    }

    // While a thinning runs the window goes on painting and reacting, but
    // no command starts: not by the buttons, their keys, nor a drop.
    void commandsWaitWhileThinning() {
        TempDir dir;
        const QString file = Path(dir, "dark.bmp");
        testing_support::WriteBytes(file.toStdString(), DarkPage24());
        const QString other = Path(dir, "other.bmp");
        testing_support::WriteBytes(other.toStdString(), Bmp24(30, 20, Patterned));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        QVERIFY(Settled(form));
        const QImage before = form.Image1->grab().toImage();
        form.BackgroundWork1.SetDelay(std::chrono::hours(1));

        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(other)});
        bool tried = false;
        bool dropRefused = false;
        QImage shownMeanwhile;
        QTimer meanwhile;
        meanwhile.setInterval(1);
        connect(&meanwhile, &QTimer::timeout, &form, [&] {
            if (!form.BackgroundWork1.Running()) return;
            meanwhile.stop();
            for (QPushButton* button : {form.Button1, form.Button2, form.Button3}) button->click();
            for (Qt::Key key : {Qt::Key_O, Qt::Key_S, Qt::Key_T})
                QTest::keyClick(&form, key, Qt::ControlModifier);
            QDragEnterEvent enter(QPoint(200, 50), Qt::CopyAction, &dragged, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&form, &enter);
            QDropEvent drop(QPointF(200, 50), Qt::CopyAction, &dragged, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&form, &drop);
            dropRefused = !enter.isAccepted() && !drop.isAccepted();
            QTest::qWait(20);
            shownMeanwhile = form.Image1->grab().toImage();
            tried = true;
        });
        meanwhile.start();
        QCOMPARE(Click(form.Button3), QString());
        QVERIFY(tried);
        QVERIFY(dropRefused);
        QCOMPARE(shownMeanwhile, before);
        // The thinning ended as usual, and nothing else ran after it.
        QTest::qWait(20);
        QCOMPARE(QSize(form.Image1->Picture().Width(), form.Image1->Picture().Height()),
                 QSize(2480, 3508));
        QVERIFY(form.Image1->grab().toImage() != before);
        QCOMPARE(form.OpenDialog1.FileName(), file);
    }

    // Closing the window while a thinning runs stops it and leaves the
    // picture as it was before the click. In the program, closing the last
    // window also ends the event loop, which returns as usual.
    void closingWhileThinningStopsIt_data() {
        QTest::addColumn<bool>("programLoop");
        QTest::newRow("in the program's event loop") << true;
        QTest::newRow("from the click alone") << false;
    }
    void closingWhileThinningStopsIt() {
        QFETCH(bool, programLoop);
        TempDir dir;
        const QString file = Path(dir, "dark.bmp");
        testing_support::WriteBytes(file.toStdString(), DarkPage24());
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        form.BackgroundWork1.SetDelay(std::chrono::hours(1));

        bool closedWhileThinning = false;
        QTimer closer;
        closer.setInterval(1);
        connect(&closer, &QTimer::timeout, &form, [&] {
            if (!form.BackgroundWork1.Running()) return;
            closer.stop();
            closedWhileThinning = form.close();
        });
        closer.start();
        if (programLoop) {
            QTimer::singleShot(0, form.Button3, &QPushButton::click);
            QTimer hang;  // a loop that never ends fails
            hang.callOnTimeout([] { QCoreApplication::exit(1); });
            hang.start(60000);
            QCOMPARE(QApplication::exec(), 0);
        } else {
            QCOMPARE(Click(form.Button3), QString());
        }
        QVERIFY(closedWhileThinning);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.BackgroundWork1.Running());
        QCOMPARE(RasterDifference(*form.Store().Bitmap(), Loaded(file)), QString());
    }

    // A file dropped on the window opens as Open with that name would:
    // the same store rules, the same boxes, and the Open dialog offers it
    // next time.
    void droppedFileOpens_data() {
        QTest::addColumn<Fixture>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");  // the text of the box it brings
        QTest::addColumn<QSize>("shown");
        QTest::newRow("24-bit BMP") << Fixture::Bmp24 << "picture.bmp" << QString() << QSize(4, 3);
        QTest::newRow("8-bit BMP") << Fixture::Bmp8 << "picture.bmp" << kNot24Bit << QSize(4, 3);
        QTest::newRow("colour JPEG")
            << Fixture::ColourJpeg << "picture.jpg" << QString() << QSize(4, 3);
        QTest::newRow("not a picture")
            << Fixture::Bmp24 << "notes.txt" << QStringLiteral("ファイル %1 を開けません.")
            << QSize(0, 0);
    }
    void droppedFileOpens() {
        QFETCH(Fixture, kind);
        QFETCH(QString, name);
        QFETCH(QString, box);
        QFETCH(QSize, shown);
        TempDir dir;
        const QString file = Path(dir, name.toUtf8().constData());
        WriteFixture(kind, file);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        BoxSeen seen;
        std::vector<ModalScript::Step> steps;
        if (!box.isEmpty()) steps.push_back(Answer(seen));
        ModalScript script(steps);
        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(40, 20), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(40, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY(drop.isAccepted());
        QTRY_VERIFY2(script.Done(), qPrintable(script.Problems()));
        QTRY_COMPARE(form.Image1->size(), shown);
        QCOMPARE(seen.text, box.contains(u'%') ? box.arg(file) : box);
        QCOMPARE(form.OpenDialog1.FileName(), file);
    }

    // Only one local file may be dropped.
    void dropTakesOneLocalFile_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::newRow("two files")
            << QList<QUrl>{QUrl::fromLocalFile("/tmp/a.bmp"), QUrl::fromLocalFile("/tmp/b.bmp")};
        QTest::newRow("a web address") << QList<QUrl>{QUrl("https://example.org/a.bmp")};
        QTest::newRow("no address") << QList<QUrl>{};
    }
    void dropTakesOneLocalFile() {
        QFETCH(QList<QUrl>, urls);
        TForm1 form;
        form.show();
        ModalScript script;
        QMimeData dragged;
        dragged.setUrls(urls);
        if (urls.isEmpty()) dragged.setText(QStringLiteral("/tmp/a.bmp"));
        QDragEnterEvent enter(QPoint(40, 20), Qt::CopyAction, &dragged, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(40, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QVERIFY(!drop.isAccepted());
        QTest::qWait(20);
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QCOMPARE(form.OpenDialog1.FileName(), QString());
    }

    // Ctrl+O, Ctrl+S and Ctrl+T run Open, Save and Thin.
    void shortcutsRunCommands_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl+O, Open") << int(Qt::Key_O);
        QTest::newRow("Ctrl+S, Save") << int(Qt::Key_S);
        QTest::newRow("Ctrl+T, Thin") << int(Qt::Key_T);
    }
    void shortcutsRunCommands() {
        QFETCH(int, key);
        TempDir dir;
        const QString input = Path(dir, "square.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(9, 9, SquareOnWhite));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, input), QString());

        testing_support::FileDialogSeen seen;
        std::vector<ModalScript::Step> steps;
        if (key != Qt::Key_T) steps.push_back(Cancel(&seen));
        ModalScript script(steps);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        if (key == Qt::Key_T) {
            // The square thinned to its centre.
            const QImage shown = form.Image1->grab().toImage();
            QCOMPARE(shown.pixelColor(4, 4), QColor(Qt::black));
            QCOMPARE(shown.pixelColor(3, 3), QColor(Qt::white));
        } else {
            QCOMPARE(seen.acceptMode,
                     key == Qt::Key_O ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        }
    }

    // Ctrl++ (or Ctrl+=) and Ctrl+- step through levels a square root of two
    // apart, from 1/16 to 32; Ctrl+0 is 100 % and Ctrl+9 fits, which for a
    // picture the screen holds is 100 % too. Each change shows the level.
    void zoomKeysStepTheLadder_data() {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<double>("zoom");
        const QKeyCombination in = Qt::CTRL | Qt::Key_Plus, out = Qt::CTRL | Qt::Key_Minus;
        QTest::newRow("Ctrl++") << QList{in} << std::sqrt(2.0);
        QTest::newRow("Ctrl++ twice") << QList{in, in} << 2.0;
        QTest::newRow("Ctrl+=") << QList{Qt::CTRL | Qt::Key_Equal} << std::sqrt(2.0);
        QTest::newRow("Ctrl+-") << QList{out} << std::sqrt(0.5);
        QTest::newRow("Ctrl+- four times") << QList{out, out, out, out} << 0.25;
        QTest::newRow("Ctrl++, Ctrl+-") << QList{in, out} << 1.0;
        QTest::newRow("Ctrl++, Ctrl+0") << QList{in, Qt::CTRL | Qt::Key_0} << 1.0;
        QTest::newRow("Ctrl+-, Ctrl+9") << QList{out, Qt::CTRL | Qt::Key_9} << 1.0;
        QTest::newRow("Ctrl++ eleven times") << QList<QKeyCombination>(11, in) << 32.0;
        QTest::newRow("Ctrl+- nine times") << QList<QKeyCombination>(9, out) << 1.0 / 16;
    }
    void zoomKeysStepTheLadder() {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(double, zoom);
        TempDir dir;
        const QString file = Path(dir, "picture.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(60, 40, Patterned));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        for (const QKeyCombination k : keys) Press(k);
        QVERIFY2(std::abs(form.Image1->Zoom() - zoom) < 1e-9,
                 qPrintable(QString::number(form.Image1->Zoom())));
        QCOMPARE(form.Image1->size(),
                 QSize(int(60 * zoom + 1e-6), std::max(1, int(40 * zoom + 1e-6))));
        QVERIFY(form.ScrollBox1->LevelLabel()->isVisible());
        QCOMPARE(form.ScrollBox1->LevelLabel()->text(),
                 QStringLiteral("%1 %").arg(zoom * 100, 0, 'f', zoom < 0.1 ? 1 : 0));
        // The window still follows the picture shown, and the focus stays.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(QApplication::focusWidget(), form.Button1);
    }

    // Ctrl + wheel zooms a step a notch, about the pointer: the point of the
    // picture under it stays under it. Without Ctrl the wheel scrolls. A
    // double click with the middle button fits the picture.
    void wheelZoomsAboutThePointer() {
        TempDir dir;
        const QString file = Path(dir, "big.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(2480, 3508, Patterned));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        Press(Qt::CTRL | Qt::Key_0);
        form.ScrollBox1->horizontalScrollBar()->setValue(500);
        form.ScrollBox1->verticalScrollBar()->setValue(700);
        const QPoint at(300, 200);
        const struct {
            int notches;
            double zoom;
        } turns[] = {{1, std::sqrt(2.0)}, {2, 2 * std::sqrt(2.0)}, {-4, std::sqrt(0.5)}};
        for (const auto& turn : turns) {
            const QPointF before = PictureUnder(form, at);
            Wheel(form, at, turn.notches, Qt::ControlModifier);
            QVERIFY2(std::abs(form.Image1->Zoom() - turn.zoom) < 1e-9,
                     qPrintable(QString::number(form.Image1->Zoom())));
            const QPointF after = PictureUnder(form, at);
            QVERIFY2(std::abs(after.x() - before.x()) <= 1 && std::abs(after.y() - before.y()) <= 1,
                     qPrintable(QStringLiteral("%1, %2 then %3, %4")
                                    .arg(before.x())
                                    .arg(before.y())
                                    .arg(after.x())
                                    .arg(after.y())));
        }
        // Zoomed in, the pixel under the pointer shows as the picture has it.
        Wheel(form, at, 3, Qt::ControlModifier);
        QCOMPARE(form.Image1->Zoom(), 2.0);
        const QPointF under = PictureUnder(form, at);
        QCOMPARE(
            form.ScrollBox1->viewport()->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0),
            Patterned(int(under.x()), int(under.y())));

        const int scrolled = form.ScrollBox1->verticalScrollBar()->value();
        Wheel(form, at, -1, Qt::NoModifier);
        QCOMPARE(form.Image1->Zoom(), 2.0);
        QVERIFY(form.ScrollBox1->verticalScrollBar()->value() > scrolled);

        // The keys step about the middle of the view, which they keep.
        const QPoint middle = form.ScrollBox1->viewport()->rect().center();
        for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Minus,
                                           Qt::CTRL | Qt::Key_Minus, Qt::CTRL | Qt::Key_0}) {
            const QPointF before = PictureUnder(form, middle);
            Press(keys);
            const QPointF after = PictureUnder(form, middle);
            QVERIFY2(std::abs(after.x() - before.x()) <= 1 && std::abs(after.y() - before.y()) <= 1,
                     qPrintable(QStringLiteral("%1, %2 then %3, %4")
                                    .arg(before.x())
                                    .arg(before.y())
                                    .arg(after.x())
                                    .arg(after.y())));
        }
        QCOMPARE(form.Image1->Zoom(), 1.0);

        QTest::mouseDClick(form.Image1, Qt::MiddleButton, Qt::NoModifier, QPoint(20, 20));
        QCOMPARE(form.Image1->Zoom(), FittedLevel(form, {2480, 3508}));
        QVERIFY(!form.ScrollBox1->verticalScrollBar()->isVisible());

        // Fitted, the page is narrower than its room and cannot scroll
        // across, so the first turns cannot keep the point under the
        // pointer; once it can scroll, the point the turns began at is back.
        const QPoint on(360, 500);
        const QPointF start = PictureUnder(form, on);
        for (int notch = 0; notch < 6; ++notch) Wheel(form, on, 1, Qt::ControlModifier);
        QVERIFY(form.ScrollBox1->horizontalScrollBar()->maximum() > 0);
        const QPointF back = PictureUnder(form, on);
        QVERIFY2(std::abs(back.x() - start.x()) <= 1 && std::abs(back.y() - start.y()) <= 1,
                 qPrintable(QStringLiteral("%1, %2 then %3, %4")
                                .arg(start.x())
                                .arg(start.y())
                                .arg(back.x())
                                .arg(back.y())));
    }

    // A thinned page bigger than the screen, fitted and zoomed out further:
    // every block of the picture that holds a black pixel shows black, and
    // nothing else does, on the control's own drawing.
    void zoomedOutThinnedPictureKeepsEveryLine() {
        TempDir dir;
        const QString file = Path(dir, "lines.bmp");
        testing_support::WriteBytes(file.toStdString(), ThinLines24(3000, 2400));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        form.BackgroundWork1.SetDelay(std::chrono::hours(1));
        QCOMPARE(Click(form.Button3), QString());
        QVERIFY(form.Image1->Zoom() < 0.5);
        for (int step = 0; step < 3; ++step) {
            QVERIFY(Settled(form));
            QCOMPARE(LostOrAddedBlack(form), QString());
            Press(Qt::CTRL | Qt::Key_Minus);
        }
    }

    // A colour picture fitted is averaged: a page of red and blue pixels in
    // a checkerboard shows purple, neither red nor blue anywhere.
    void zoomedOutColourPictureAverages() {
        TempDir dir;
        const QString file = Path(dir, "checker.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(2600, 2200, [](int x, int y) {
                                        return (x + y) % 2 == 0 ? QColor(Qt::red)
                                                                : QColor(Qt::blue);
                                    }));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        QVERIFY(form.Image1->Zoom() < 0.5);
        QVERIFY(Settled(form));
        const QImage shown = form.Image1->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                QVERIFY2(std::abs(c.red() - 128) <= 32 && c.green() == 0 &&
                             std::abs(c.blue() - 128) <= 32,
                         qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(c.name())));
            }
    }

    // After a thinning: Space held on the picture (a click gives it the
    // keys) shows the picture as opened, in the same place and zoom, and
    // letting go shows the result again; O does the same until pressed again;
    // R shows the result's black pixels in red over the opened picture.
    void resultAgainstTheOpenedPicture() {
        TempDir dir;
        const QString file = Path(dir, "strokes.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(160, 120, Strokes));
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        const QImage opened = form.Image1->grab().toImage();
        // Before a thinning there is nothing to compare: Space on the picture
        // and the keys change nothing.
        QTest::mouseClick(form.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(QApplication::focusWidget(), form.Image1);
        QTest::keyPress(form.Image1, Qt::Key_Space);
        Press(Qt::Key_R);
        QCOMPARE(form.Image1->grab().toImage(), opened);
        QTest::keyRelease(form.Image1, Qt::Key_Space);
        Press(Qt::Key_R);

        form.BackgroundWork1.SetDelay(std::chrono::hours(1));
        QCOMPARE(Click(form.Button3), QString());
        QVERIFY(Settled(form));
        const QImage result = form.Image1->grab().toImage();
        QVERIFY(result != opened);

        QTest::mouseClick(form.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyPress(form.Image1, Qt::Key_Space);
        QCOMPARE(form.Image1->grab().toImage(), opened);
        QTest::keyPress(form.Image1, Qt::Key_Space, Qt::NoModifier, -1);  // held: repeats
        QCOMPARE(form.Image1->grab().toImage(), opened);
        QTest::keyRelease(form.Image1, Qt::Key_Space);
        QCOMPARE(form.Image1->grab().toImage(), result);

        // With a button focused, the keys still work, and Space stays the
        // button's.
        form.Button1->setFocus();
        Press(Qt::Key_O);
        QCOMPARE(form.Image1->grab().toImage(), opened);
        Press(Qt::Key_O);
        QCOMPARE(form.Image1->grab().toImage(), result);

        Press(Qt::Key_R);
        const QImage over = form.Image1->grab().toImage();
        const platform::TBitmap& thinned = form.Image1->Picture();
        int red = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                const bool black = BlackAt(thinned, x, y);
                QVERIFY2((over.pixelColor(x, y) == QColor(Qt::red)) == black,
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
                red += black;
            }
        QVERIFY(red > 100);
        // In the same place and zoom: zoomed in, the views keep it.
        Press(Qt::CTRL | Qt::Key_Plus);
        QCOMPARE(form.Image1->ChosenView(), platform::TImage::View::OverOpened);
        Press(Qt::Key_R);
        QCOMPARE(form.Image1->ShownView(), platform::TImage::View::Result);

        // A new Open has nothing to compare with.
        Press(Qt::Key_R);
        QCOMPARE(Click(form.Button1, {TypeFileName(file)}), QString());
        QCOMPARE(form.Image1->ShownView(), platform::TImage::View::Result);
        QVERIFY(!form.Image1->HasOpened());
    }

    // Save writes the result, byte for byte the same file whatever the view
    // shows and at whatever zoom.
    void saveIgnoresTheView_data() {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<bool>("holdSpace");
        QTest::newRow("as thinned") << QList<QKeyCombination>{} << false;
        QTest::newRow("zoomed in")
            << QList{Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Plus} << false;
        QTest::newRow("zoomed out") << QList{Qt::CTRL | Qt::Key_Minus} << false;
        QTest::newRow("as opened, O") << QList<QKeyCombination>{Qt::Key_O} << false;
        QTest::newRow("red over opened, R") << QList<QKeyCombination>{Qt::Key_R} << false;
        QTest::newRow("Space held") << QList<QKeyCombination>{} << true;
    }
    void saveIgnoresTheView() {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(bool, holdSpace);
        TempDir dir;
        const QString file = Path(dir, "strokes.bmp");
        testing_support::WriteBytes(file.toStdString(), Bmp24(160, 120, Strokes));
        const QString plain = Path(dir, "plain.bmp");
        const QString viewed = Path(dir, "viewed.bmp");
        {
            TForm1 form;
            QCOMPARE(Click(form.Button1, {TypeFileName(file)}), QString());
            QCOMPARE(Click(form.Button3), QString());
            QCOMPARE(Click(form.Button2, {TypeFileName(plain)}), QString());
        }
        TForm1 form;
        QCOMPARE(ShowAndOpen(form, file), QString());
        QCOMPARE(Click(form.Button3), QString());
        for (const QKeyCombination k : keys) Press(k);
        if (holdSpace) {
            QTest::mouseClick(form.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            QTest::keyPress(form.Image1, Qt::Key_Space);
            QCOMPARE(form.Image1->ShownView(), platform::TImage::View::AsOpened);
        }
        QCOMPARE(Click(form.Button2, {TypeFileName(viewed)}), QString());
        const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(plain.toStdString());
        QVERIFY(bytes.size() > 54);
        QVERIFY(testing_support::ReadBytes(viewed.toStdString()) == bytes);
    }

    // Both dialogs open centred across the monitor that holds the window, a
    // third of the way down it.
    void dialogsOpenAThirdDown_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<int>("screen");
        QTest::newRow("Open, first screen") << false << 0;
        QTest::newRow("Save, first screen") << true << 0;
        QTest::newRow("Open, second screen") << false << 1;
        QTest::newRow("Save, second screen") << true << 1;
    }
    void dialogsOpenAThirdDown() {
        QFETCH(bool, save);
        QFETCH(int, screen);
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(5, 5, Patterned));
        const QRect monitor = QGuiApplication::screens().at(screen)->geometry();
        TForm1 form;
        form.move(monitor.topLeft() + QPoint(185, 198));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.screen(), QGuiApplication::screens().at(screen));
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());

        testing_support::FileDialogSeen seen;
        QCOMPARE(Click(save ? form.Button2 : form.Button1, {Cancel(&seen)}), QString());
        QVERIFY(seen.fileDialog);
        QVERIFY2(
            std::abs(seen.frame.center().x() - monitor.center().x()) <= 1,
            qPrintable(QStringLiteral("frame %1, %2").arg(seen.frame.x()).arg(seen.frame.width())));
        QCOMPARE(seen.frame.top() - monitor.top(), (monitor.height() - seen.frame.height()) / 3);
    }

    // The 24-bit warning wraps at half the screen's width: on a screen 1280
    // pixels wide it stands on one line.
    void warningWrapsAtHalfTheScreen() {
        TempDir dir;
        const QString file = Path(dir, "grey.bmp");
        WriteFixture(Fixture::Bmp8, file);
        TForm1 form;
        BoxSeen box;
        QCOMPARE(Click(form.Button1, {TypeFileName(file), Answer(box)}), QString());
        QCOMPARE(box.text, kNot24Bit);
        QCOMPARE(box.textLines, 1);
        QVERIFY2(box.textWidth <= 640, qPrintable(QString::number(box.textWidth)));
    }
};

int main(int argc, char* argv[]) {
    // Qt's file dialog keeps its history in the user's settings; keep the
    // tests' out of them.
    QStandardPaths::setTestModeEnabled(true);
    // Two screens of known sizes side by side, the first the size the window
    // is checked on: Qt's offscreen platform reads them from a file.
    QTemporaryFile screens(QDir::tempPath() + QStringLiteral("/corvanel-screens-XXXXXX.json"));
    if (!screens.open()) return 1;
    screens.write(R"({"screens": [
        {"name": "first", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
        {"name": "second", "x": 1280, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96}]})");
    screens.flush();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    platform::TApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
