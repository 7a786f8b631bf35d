// The main window driven as a user drives it: through its buttons, the real
// file dialogs and the message boxes that follow.

#include <QDir>
#include <QFontInfo>
#include <QStandardPaths>
#include <QtTest>
#include <functional>

#include "ModalScript.h"
#include "app/MainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "support/TestFiles.h"

using testing_support::Answer;
using testing_support::BoxSeen;
using testing_support::Cancel;
using testing_support::ModalScript;
using testing_support::TempDir;
using testing_support::TypeFileName;

namespace {

// The exact text of the box that openWarnsOfOther24BitKinds expects. It is compared as a whole
// string, punctuation included, so a change to the program's wording must be repeated here.
const QString kNot24Bit =
    QStringLiteral("画像が24ビットマップ形式ではありません．正常に処理できない可能性があります．");
// This program's title by the title rule, the error box's caption.
const QString kTitle = QStringLiteral("ui_window_tests");

using PixelFn = std::function<QColor(int x, int y)>;

// Blue, green, red triples for Bmp24, top row first.
std::vector<std::uint8_t> Pixels(int width, int height, const PixelFn& colour) {
    // The triples are packed without row padding: pixel (x, y) starts at byte 3 * (y * width + x).
    // In a picture 5 wide, pixel (1, 1) starts at byte 18.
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

// Lets a test give a picture as a function of its coordinates, so the same function can later
// check the pixels shown or saved. The qualified call reaches the support helper that takes ready
// bytes; without the qualifier the name would find this function instead.
std::vector<std::uint8_t> Bmp24(int width, int height, const PixelFn& colour) {
    return testing_support::Bmp24(width, height, Pixels(width, height, colour));
}

// Appends the low bytes of value, least significant first as BMP fields are stored, whatever the
// host's byte order. Put(out, 2835, 4) appends 0x13, 0x0B, 0, 0. The count must not pass 4, since
// shifting a 32-bit value by 32 or more is undefined.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An 8-bit bottom-up BMP file with a grey colour table, byte by byte.
std::vector<std::uint8_t> Bmp8Grey(int width, int height) {
    // BMP rows are padded to a multiple of four bytes. With one byte per pixel, a width of 4 gives
    // a stride of 4 and a width of 5 gives 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
    // The pixels start after the file header, the info header and 256 colour entries of four
    // bytes: 1078. A 4 x 3 picture adds 12 bytes of pixels, so its bfSize is 1090.
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> out{'B', 'M'};
    Put(out, offset + imageSize, 4);  // bfSize
    Put(out, 0, 4);                   // bfReserved1, bfReserved2
    Put(out, offset, 4);              // bfOffBits
    Put(out, 40, 4);                  // biSize
    Put(out, width, 4);               // biWidth
    // A positive height is what marks the rows as bottom-up, so the pixel loop below has to write
    // the last row first.
    Put(out, height, 4);              // biHeight, bottom-up
    Put(out, 1, 2);                   // biPlanes
    Put(out, 8, 2);                   // biBitCount
    Put(out, 0, 4);                   // biCompression
    Put(out, imageSize, 4);           // biSizeImage
    Put(out, 2835, 4);                // biXPelsPerMeter
    Put(out, 2835, 4);                // biYPelsPerMeter
    // Must agree with the number of entries the loop below writes and with the 256 * 4 in offset,
    // or the pixels would be looked for in the wrong place.
    Put(out, 256, 4);                 // biClrUsed
    Put(out, 0, 4);                   // biClrImportant
    // Entry i is blue, green, red and a reserved zero, with all three colours equal to i, so a
    // pixel's index is also its grey level.
    for (int i = 0; i < 256; ++i)
        out.insert(out.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    // x runs to the stride and not to the width, so any padding bytes are written too and the data
    // fills exactly imageSize bytes. For 4 x 3 the first byte is that of (0, 2), 14, and the
    // largest value is 3 * 40 + 2 * 7 = 134, which fits a byte.
    for (int y = height - 1; y >= 0; --y)
        for (std::uint32_t x = 0; x < stride; ++x)
            out.push_back(static_cast<std::uint8_t>(x * 40 + y * 7));
    return out;
}

// Gives neighbouring pixels different colours, and the three channels different slopes, so a
// shifted, flipped or channel-swapped picture does not compare equal. Pixel (1, 2) is red 50,
// green 160, blue 71. The remainders keep the values in the 0 to 255 that QColor accepts.
QColor Patterned(int x, int y) {
    return QColor((x * 50) % 256, (y * 80) % 256, (x * 13 + y * 29) % 256);
}

// White, with a black square of side 3 whose top-left pixel is (3, 3).
QColor SquareOnWhite(int x, int y) {
    // The upper bounds are exclusive, so the square covers 3 to 5 in both directions. In the 9 x 9
    // pictures of the tests this leaves three white pixels on every side and puts the square's
    // centre at (4, 4).
    return x >= 3 && x < 6 && y >= 3 && y < 6 ? QColor(Qt::black) : QColor(Qt::white);
}

// The kinds of file that WriteFixture can make; openWarnsOfOther24BitKinds takes one per data row.
// A new kind needs its own case in WriteFixture.
enum class Fixture { Bmp24, Bmp8, GreyJpeg, ColourJpeg };
}  // namespace
// Lets a test table hold a Fixture column and QFETCH read it back. The macro specialises a Qt
// template, which cannot be done inside the unnamed namespace, so that namespace is closed before
// it and opened again after it.
Q_DECLARE_METATYPE(Fixture)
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
            // The image format decides what the JPEG holds: Format_Grayscale8 is saved as a
            // greyscale file, and setPixelColor reduces the pattern to grey on the way in. JPEG is
            // lossy, so the test using these files compares the picture's size and not its
            // colours.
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
    // The script has to exist before the click. click() runs the button's handler before it
    // returns, and a modal window opened there holds it up until something answers.
    ModalScript script(std::move(steps));
    button->click();
    // Returning the problem as text lets callers write QCOMPARE(Click(...), QString()): a failure
    // then prints what went wrong and ends the test function itself, which a check inside this
    // helper could not do.
    return script.Done() ? QString() : script.Problems();
}

// fromStdString reads the bytes as UTF-8, which is why callers that hold the name as a QString
// pass it through toUtf8().
QString Path(const TempDir& dir, const char* name) {
    return QString::fromStdString(dir.File(name));
}

// Sorted by name, so that tests can compare the result with a fixed list; subfolders are left out.
QStringList Listing(const TempDir& dir) {
    return QDir(QString::fromStdString(dir.Path().string())).entryList(QDir::Files, QDir::Name);
}

}  // namespace

// QTest::qExec runs the private slots as tests. A slot whose name ends in _data fills a table, and
// the test of the same name runs once per row, reading the columns by name with QFETCH. The class
// has no fields: a test builds its own TForm1, and its own TempDir where it needs files. A failed
// QCOMPARE or QVERIFY returns from the slot, so later steps may rely on earlier checks.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The stored layout as the window shows it at start.
    void layout() {
        TForm1 form;
        form.show();
        // The checks on isDefault() below depend on which button has the focus, and there is no
        // focus widget until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("Corvanel"));
        QCOMPARE(form.pos(), QPoint(185, 198));
        QCOMPARE(form.size(), QSize(88, 137));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        // Without a picture the control is empty and sits at x = 88, the window's right edge, so a
        // picture of width W makes the window 88 + W wide.
        QCOMPARE(form.Image1->geometry(), QRect(88, 0, 0, 0));
        // Listed from top to bottom as they appear, which is not the Tab order that keyboardOrder
        // checks. The lowest button ends at 104 + 33 = 137, the window's height.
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
        // QFontInfo describes the font really in use, not the one asked for, so this fails on a
        // machine where the font is not installed and another takes its place.
        QCOMPARE(QFontInfo(form.Button1->font()).family(), QStringLiteral("IPAPGothic"));
        QCOMPARE(form.windowIcon().availableSizes(), QList<QSize>{QSize(52, 52)});
    }

    // Focus starts on Open; Tab goes Open, Save, Thin.
    void keyboardOrder() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.Button1);
        // Three presses for three buttons: the last one checks that Tab wraps from Thin back to
        // Open.
        for (QWidget* next :
             {static_cast<QWidget*>(form.Button2), static_cast<QWidget*>(form.Button3),
              static_cast<QWidget*>(form.Button1)}) {
            // The key goes to whatever has the focus now, so a step starts where the one before it
            // ended.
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
        // In place before the key press, as in Click, because the dialog opens while the key is
        // being handled. Cancelling closes it without needing a file.
        ModalScript script({Cancel(&seen)});
        QTest::keyClick(form.Button1, Qt::Key(key));
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        // Shows that the window the key opened was a file dialog, so the key did run Open.
        QVERIFY(seen.fileDialog);
    }

    // The client area is (88 + W) x max(137, H), the picture at natural size
    // at the picture control's top-left corner.
    void clientSizeFollowsPicture_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("client");
        // The first two pictures are lower than 137, so the height stays and only the width grows:
        // 88 + 100 = 188 and 88 + 300 = 388. The third is higher, so its 400 becomes the height,
        // with a width of 88 + 40 = 128.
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
        // The window must be fixed at its new size as well, not just at the one it starts with.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.Image1->geometry(), QRect(QPoint(88, 0), picture));
        const QImage shown = form.grab().toImage();
        // The four corners together reveal a picture that is scaled, cut off, shifted or flipped.
        // The picture's (0, 0) is at (88, 0) in the window; for 100 x 100 the opposite corner is
        // at (187, 99).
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
        // The answer is added only for rows that expect the warning. Click reports both an answer
        // left unused and a window nobody answered, so a missing warning and an unexpected one
        // both fail the test.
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
        // 88 + 4 = 92 wide; a picture 3 high leaves the height at 137.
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
        // Grabbed from the picture control and not from the form, so the coordinates are the
        // picture's own, without the offset of 88.
        const QImage shown = form.Image1->grab().toImage();
        const QImage saved(output);
        QCOMPARE(saved.size(), QSize(9, 9));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                QCOMPARE(shown.pixelColor(x, y), thinned(x, y));
                QCOMPARE(saved.pixelColor(x, y), thinned(x, y));
            }
        // QImage hides the depth a file was stored in, so the header is read directly. biBitCount
        // lies 14 bytes into the info header, which follows the 14 bytes of the file header: bytes
        // 28 and 29, low byte first. The size check makes sure both are there.
        const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(output.toStdString());
        QVERIFY(bytes.size() > 29);
        QCOMPARE(int(bytes[28]), 24);  // biBitCount
    }

    void saveAppendsExtensionAndReplacesFile() {
        TempDir dir;
        const QString input = Path(dir, "picture.bmp");
        testing_support::WriteBytes(input.toStdString(), Bmp24(5, 2, Patterned));
        // Three bytes that are no picture: if the save did not replace them, loading out.bmp below
        // would give an image of the wrong size.
        testing_support::WriteBytes(dir.File("out.bmp"), {'o', 'l', 'd'});
        TForm1 form;
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        // No question before the existing file is replaced.
        QCOMPARE(Click(form.Button2, {TypeFileName(Path(dir, "out"))}), QString());
        // Also shows that no file was left under the name as typed, "out", and no extra file
        // beside the saved one.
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
        // A picture is opened first so that there is something a cancelled dialog could wrongly
        // change.
        QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        const QImage before = form.grab().toImage();
        const QStringList files = Listing(dir);

        testing_support::FileDialogSeen seen;
        QCOMPARE(Click(save ? form.Button2 : form.Button1, {Cancel(&seen)}), QString());
        // Confirms that the button opened its own kind of dialog, since the remaining checks would
        // pass for either.
        QCOMPARE(seen.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(form.grab().toImage(), before);
        QCOMPARE(form.size(), QSize(94, 137));
        QCOMPARE(Listing(dir), files);
        // The open dialog still holds the name from the successful open. The save dialog was not
        // accepted in either row, so its name is still empty.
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
        // Opened once for real, so that the next open dialog has a last path to offer. Below, that
        // path is seen split into the dialog's folder and its name field.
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
        // A good open followed by a failed one: the earlier picture must be gone, so that Save
        // finds nothing rather than writing the old picture.
        if (afterFailedOpen) {
            const QString input = Path(dir, "picture.bmp");
            testing_support::WriteBytes(input.toStdString(), Bmp24(3, 3, Patterned));
            BoxSeen failed;
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
            QCOMPARE(Click(form.Button1, {TypeFileName(Path(dir, "missing.bmp")), Answer(failed)}),
                     QString());
        }
        // Gives the dialog the name of an existing file, the one a save going ahead by mistake
        // would be likely to overwrite.
        form.SaveDialog1.SetFileName(keep);
        BoxSeen box;
        // The script holds an answer for the message box alone, so the error is expected without a
        // file dialog before it.
        QCOMPARE(Click(form.Button2, {Answer(box)}), QString());
        QCOMPARE(box.caption, kTitle);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.text, QStringLiteral("保存する画像がありません."));
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(testing_support::ReadBytes(keep.toStdString()),
                 (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
        // Looks for further files with "keep" in their names beside the original. The filter
        // passes over picture.bmp, which exists only in the second row.
        QCOMPARE(Listing(dir).filter(QStringLiteral("keep")), QStringList{"keep.bmp"});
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
        // QByteArray("") is empty but not null, so a file of zero bytes is written; QByteArray()
        // is null and leaves the file missing. The test therefore asks isNull() and not isEmpty().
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
            // 150 is more than 137, so the window becomes 108 x 150 and a failed open has to bring
            // back both the width and the height.
            testing_support::WriteBytes(input.toStdString(), Bmp24(20, 150, Patterned));
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
        }
        // Taken after the good open, for the row where the picture must stay exactly as it was.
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
    // raster, which is reported.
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
            // Leaves a size of 9 x 9 from the good open, which the failed open below does not
            // clear for Thin.
            testing_support::WriteBytes(input.toStdString(), Bmp24(9, 9, SquareOnWhite));
            BoxSeen failed;
            QCOMPARE(Click(form.Button1, {TypeFileName(input)}), QString());
            QCOMPARE(Click(form.Button1, {TypeFileName(Path(dir, "missing.bmp")), Answer(failed)}),
                     QString());
        }
        BoxSeen box;
        std::vector<ModalScript::Step> steps;
        // An empty error text stands for a row where no box may appear; the script then has no
        // steps, and any window that opens is reported by Click.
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
};

int main(int argc, char* argv[]) {
    // Qt's file dialog keeps its history in the user's settings; keep the
    // tests' out of them.
    QStandardPaths::setTestModeEnabled(true);
    // Qt needs its application object before any widget is made, and the tests create their
    // windows inside qExec. Being declared first, it also outlives the test object.
    platform::TApplication app(argc, argv);
    MainWindowTest test;
    // qExec returns the number of failed tests, so the exit status is 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "MainWindowTest.moc"
