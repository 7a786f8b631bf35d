// The window layer on Qt: the application's title and error box, the
// confirmation box, the picture control and the file dialogs.

#include <QStandardPaths>
#include <QtTest>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/raster/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundWork.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Image.h"
#include "platform/ui/MessageBoxes.h"
#include "support/ModalScript.h"
#include "support/TestFiles.h"

using platform::TBitmap;
using testing_support::BoxSeen;
using testing_support::ModalScript;

// Lets a raster travel through a test table: imageShowsEveryRasterKind_data stores one in a column
// and QFETCH takes it out again, both by way of Qt's meta-type system. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TBitmap)

namespace {

// A raster of the given kind with its rows written from bytes, top row first.
TBitmap Raster(int width, platform::TPixelFormat format,
               const std::vector<std::vector<std::uint8_t>>& rows,
               std::vector<platform::TRGBQuad> table = {}) {
    TBitmap raster;
    // The size and format come first, because the loop below writes into the rows they lay out.
    raster.SetSize(width, static_cast<int>(rows.size()), format);
    // Each row is copied whole with no check against the width, so a row must not hold more bytes
    // than its scan line. For a 24-bit raster 2 pixels wide that means 6 bytes of pixels.
    for (std::size_t y = 0; y < rows.size(); ++y)
        std::copy(rows[y].begin(), rows[y].end(), raster.ScanLine(static_cast<int>(y)));
    raster.SetColourTable(std::move(table));
    // Only these two formats are given channel masks here. A pfDevice raster keeps whatever
    // SetSize left it with.
    if (format == platform::pf16bit || format == platform::pf32bit)
        raster.SetMasks(platform::DefaultMasks(platform::BitsPerPixel(format)));
    return raster;
}

// Takes red first, as QColor does, while the struct is filled blue first: Quad(30, 20, 10) gives
// the bytes 10, 20, 30, 0.
platform::TRGBQuad Quad(int red, int green, int blue) {
    return {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(red), 0};
}

// Compares channel by channel, so one channel too far off is enough to fail. A tolerance of 0 asks
// for the exact colour; alpha is not looked at.
bool Near(QColor seen, QColor expected, int tolerance) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot whose name has a _data partner runs once for
// each row that partner adds. Columns are fetched by name, so the string in addColumn and the
// variable in QFETCH must match, as must their types. Since Q_OBJECT stands in a .cpp file, the
// generated .moc file is included at the end.
class PlatformUiTest : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("title");
        // The first character is kept as it is, not raised to upper case; only the characters
        // after it change case.
        QTest::newRow("lower-case name") << "/usr/bin/corvanel"
                                         << "corvanel";
        QTest::newRow("upper-case name") << "/opt/tools/CORVANEL"
                                         << "Corvanel";
        // The first dot counts, not the last: Thin.Tool.EXE gives Thin, not Thin.Tool.
        QTest::newRow("cut at the first dot") << "/opt/Thin.Tool.EXE"
                                              << "Thin";
        // The folder has to go before the name is cut at a dot. The other way round,
        // /home/a.b/MyTool would be cut inside a.b.
        QTest::newRow("dot in the folder only") << "/home/a.b/MyTool"
                                                << "Mytool";
        QTest::newRow("relative path") << "build/app/Corvanel.x86_64"
                                       << "Corvanel";
        // The first dot is the first character here, so nothing is left and the title is empty.
        QTest::newRow("name starting with a dot") << "/usr/bin/.hidden"
                                                  << "";
        QTest::newRow("Japanese name") << "/opt/細線化ツール.exe"
                                       << "細線化ツール";
        QTest::newRow("accented letters") << "/opt/ÉCOLE"
                                          << "École";
        // The first character takes two UTF-16 units in a QString. It must come through whole,
        // with BC after it lowered to bc.
        QTest::newRow("first character outside the BMP") << "/opt/\U0001D400BC"
                                                         << "\U0001D400bc";
    }
    void applicationTitle() {
        QFETCH(QString, executable);
        QFETCH(QString, title);
        QCOMPARE(platform::ApplicationTitle(executable), title);
    }

    // The rows fit one rule: a dot is added when the code of the last character is above that of
    // the dot, 0x2E. A slash (0x2F), digits, letters and Japanese text get one; a hyphen (0x2D),
    // an exclamation mark, a space and the dot itself do not.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // There is no last character to look at, and the text stays empty instead of becoming a
        // lone dot.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("Japanese") << "スキャンライン のインデックスが範囲を越えました"
                                  << "スキャンライン のインデックスが範囲を越えました.";
        QTest::newRow("letter") << "cannot write"
                                << "cannot write.";
        QTest::newRow("digit") << "error 7"
                               << "error 7.";
        QTest::newRow("slash, just after the dot") << "a/"
                                                   << "a/.";
        QTest::newRow("dot") << "done."
                             << "done.";
        QTest::newRow("space") << "trailing "
                               << "trailing ";
        QTest::newRow("hyphen, just before the dot") << "a-"
                                                     << "a-";
        QTest::newRow("exclamation mark") << "stop!"
                                          << "stop!";
        // The full-width stop is U+FF0E, far above 0x2E, so it counts as any other character and a
        // plain dot follows it.
        QTest::newRow("full-width stop") << "終わり．"
                                         << "終わり．.";
        // The last UTF-16 unit is the second half of a surrogate pair, which is also above 0x2E.
        // The dot must go after the pair, not between its halves.
        QTest::newRow("outside the BMP") << "smile \U0001F600"
                                         << "smile \U0001F600.";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(platform::ErrorBoxText(message), text);
    }

    // The filter string alternates captions and patterns, split at the bars. Each pair becomes one
    // entry in Qt's form, with the semicolons between patterns turned into spaces.
    void nameFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("one entry") << "ビットマップ|*.bmp" << QStringList{"ビットマップ (*.bmp)"};
        QTest::newRow("two entries, two patterns")
            << "Pictures|*.bmp;*.jpg|All|*.*" << QStringList{"Pictures (*.bmp *.jpg)", "All (*.*)"};
        // An empty filter gives an empty list, not a list with one empty entry.
        QTest::newRow("none") << "" << QStringList{};
    }
    void nameFilters() {
        QFETCH(QString, filter);
        QFETCH(QStringList, entries);
        QCOMPARE(platform::NameFilters(filter), entries);
    }

    // An error escaping a command: the box, and the program going on.
    void errorBox_data() {
        // Selects what errorBox throws: the number is the case label in its switch. The expected
        // texts already carry the closing dot that errorBoxText checks.
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("text");
        QTest::newRow("platform error") << 0 << "ファイル /tmp/a.bmp を作成できません.";
        QTest::newRow("platform error, empty message") << 1 << "";
        QTest::newRow("standard error") << 2 << "not ours.";
        // Running out of memory has a message of its own; the text of what() is not shown.
        QTest::newRow("out of memory") << 3 << "メモリが不足しています.";
        // The part after the colon is the system's wording for the error code, joined to "cannot
        // start" by std::system_error. It therefore depends on the C library and its language.
        QTest::newRow("thread that cannot start")
            << 4 << "cannot start: Resource temporarily unavailable.";
        // No case matches 5, so the default branch throws the int itself. It carries no message,
        // and the box is expected to be there with an empty text.
        QTest::newRow("not an exception class") << 5 << "";
    }
    void errorBox() {
        QFETCH(int, thrown);
        QFETCH(QString, text);
        // Declared before the script because the step holds a reference to it and fills it while
        // the box is open.
        BoxSeen seen;
        // The script has to exist before Guard is called. The box blocks that call in its own
        // event loop, and the script's timer, firing inside that loop, is what finds the box and
        // presses its button.
        ModalScript script({testing_support::Answer(seen)});
        bool before = false;
        bool after = false;
        platform::TApplication::Instance()->Guard([&] {
            before = true;
            switch (thrown) {
                case 0:
                    throw platform::Error("ファイル /tmp/a.bmp を作成できません");
                case 1:
                    throw platform::Error("");
                case 2:
                    throw std::runtime_error("not ours");
                case 3:
                    throw std::bad_alloc();
                case 4:
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again),
                        "cannot start");
                default:
                    throw thrown;
            }
            after = true;
        });
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QVERIFY(before);
        // The throw leaves the command for good: Guard neither resumes it nor lets the exception
        // reach this test.
        QVERIFY(!after);
        // The title of this program by the title rule.
        QCOMPARE(seen.caption, QStringLiteral("ui_platform_tests"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QVERIFY(seen.defaultIsEscape);
        QVERIFY(seen.applicationModal);
    }

    // The text wraps at half the screen's width, not before.
    void messageWrapsAtHalfTheScreen_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wraps");
        QTest::newRow("short") << QStringLiteral("よろしいですか") << false;
        QTest::newRow("long")
            << QStringLiteral("この文は画面の幅の半分よりも長いので、").repeated(4) << true;
    }
    void messageWrapsAtHalfTheScreen() {
        QFETCH(QString, text);
        QFETCH(bool, wraps);
        const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
        BoxSeen seen;
        ModalScript script({testing_support::Answer(seen)});
        platform::ShowConfirmation(text);
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        if (wraps) {
            QCOMPARE(seen.textWidth, half);
            QVERIFY(seen.textLines > 1);
        } else {
            QVERIFY(seen.textWidth < half);
            QCOMPARE(seen.textLines, 1);
        }
    }

    // Work runs on a thread of its own, and without a box when it ends
    // within the delay. An error it raises comes back to the caller, and
    // from there to the error box.
    void backgroundWork() {
        QWidget owner;
        platform::TBackgroundWork work(
            &owner, {QStringLiteral("caption"), QStringLiteral("text"), QStringLiteral("cancel")});
        // The delay nobody has set. The work below ends well within it, which is why no box is
        // expected.
        QCOMPARE(work.Delay(), std::chrono::milliseconds(500));
        int reads = 0;
        int stops = 0;
        const auto read = [&] {
            ++reads;
            return platform::ProgressReading{};
        };
        const auto stop = [&] { ++stops; };
        {
            // A script without steps treats any modal window as a problem, so Done() proves that
            // none was noticed. The block ends its life before the error box below; still polling
            // then, it would close that box as unexpected.
            ModalScript noBox;
            std::thread::id ranOn;
            // The lambda writes to a local variable of this test, so Run must not return before
            // the work has ended. The expected result for work that ends by itself is false.
            QVERIFY(!work.Run([&] { ranOn = std::this_thread::get_id(); }, read, stop));
            // A default-made id belongs to no thread, so this shows that the work ran at all; the
            // next check shows that it was not on the calling thread.
            QVERIFY(ranOn != std::thread::id());
            QVERIFY(ranOn != std::this_thread::get_id());
            QVERIFY2(noBox.Done(), qPrintable(noBox.Problems()));
        }
        // Without a box there is no progress to show and nobody to cancel, so neither callback may
        // have been used.
        QCOMPARE(reads, 0);
        QCOMPARE(stops, 0);
        QVERIFY(!work.Running());
        work.Stop();  // nothing runs: nothing to stop
        QCOMPARE(stops, 0);

        BoxSeen seen;
        ModalScript errorBox({testing_support::Answer(seen)});
        // The exception is raised on the worker thread, where Guard could not catch it. Run has to
        // carry it over and throw it again here, inside the guarded call.
        platform::TApplication::Instance()->Guard(
            [&] { work.Run([] { throw std::bad_alloc(); }, read, stop); });
        QVERIFY2(errorBox.Done(), qPrintable(errorBox.Problems()));
        QCOMPARE(seen.text, QStringLiteral("メモリが不足しています."));
        // Leaving Run by an exception must clear the running state just as a normal end does.
        QVERIFY(!work.Running());
    }

    void guardLetsACommandEnd() {
        // No steps: a box after a command that ends normally would be noted and fail the check
        // below.
        ModalScript script;
        int runs = 0;
        platform::TApplication::Instance()->Guard([&] { ++runs; });
        QCOMPARE(runs, 1);
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
    }

    void confirmationBox() {
        BoxSeen seen;
        ModalScript script({testing_support::Answer(seen)});
        platform::ShowConfirmation(QStringLiteral("よろしいですか"));
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QCOMPARE(seen.caption, QStringLiteral("確認"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        // The text is shown unchanged. The closing dot belongs to the error box only.
        QCOMPARE(seen.text, QStringLiteral("よろしいですか"));
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QVERIFY(seen.defaultIsEscape);
        QVERIFY(seen.applicationModal);
    }

    // Every raster kind the store can hold is painted at natural size from
    // the control's top-left corner, in its own colours.
    void imageShowsEveryRasterKind_data() {
        using platform::pf16bit, platform::pf1bit, platform::pf24bit, platform::pf32bit,
            platform::pf4bit, platform::pf8bit, platform::pfDevice;
        QTest::addColumn<TBitmap>("raster");
        QTest::addColumn<QList<QColor>>("colours");  // row by row
        QTest::addColumn<int>("tolerance");
        const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), odd(30, 20, 10);
        // A pixel is stored blue, green, red: 0, 0, 255 is red, and 10, 20, 30 is the colour (30,
        // 20, 10). That last one has three different channels, so swapping any two shows.
        QTest::newRow("24-bit") << Raster(2, pf24bit,
                                          {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 10, 20, 30}})
                                << QList<QColor>{red, green, blue, odd} << 0;
        // Palette shared by the 8-bit and 4-bit rows: index 0 is red, 1 green, 2 blue and 3 the
        // odd colour.
        const std::vector<platform::TRGBQuad> table{Quad(255, 0, 0), Quad(0, 255, 0),
                                                    Quad(0, 0, 255), Quad(30, 20, 10)};
        // One index a byte: 3, 0 above 2, 1 reads odd, red, then blue, green.
        QTest::newRow("8-bit") << Raster(2, pf8bit, {{3, 0}, {2, 1}}, table)
                               << QList<QColor>{odd, red, blue, green} << 0;
        // Two pixels a byte, the high half first: 0x21 is index 2 then 1, blue then green. In 0x30
        // the 3 is the third pixel and the low half lies beyond the width.
        QTest::newRow("4-bit") << Raster(3, pf4bit, {{0x21, 0x30}}, table)
                               << QList<QColor>{blue, green, odd} << 0;
        // The leftmost pixel is the highest bit: 01000000 gives 0, 1, 0 for the three pixels, so
        // odd, green, odd with this row's own two-colour table.
        QTest::newRow("1-bit") << Raster(3, pf1bit, {{0b01000000}},
                                         {Quad(30, 20, 10), Quad(0, 255, 0)})
                               << QList<QColor>{odd, green, odd} << 0;
        // 5 bits a channel: allow for either way of widening them to 8.
        QTest::newRow("16-bit") << Raster(3, pf16bit, {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}})
                                << QList<QColor>{red, green, blue} << 8;
        // The fourth byte of each pixel is 0 and must not be taken for opacity, or the pixels
        // would not show in their full colours.
        QTest::newRow("32-bit") << Raster(2, pf32bit, {{0, 0, 255, 0, 10, 20, 30, 0}})
                                << QList<QColor>{red, odd} << 0;
        // Four bytes a pixel, blue first, as in the 32-bit row, but Raster sets no masks for this
        // format.
        QTest::newRow("device") << Raster(2, pfDevice, {{255, 0, 0, 0, 0, 255, 0, 0}})
                                << QList<QColor>{blue, green} << 0;
    }
    void imageShowsEveryRasterKind() {
        QFETCH(TBitmap, raster);
        QFETCH(QList<QColor>, colours);
        QFETCH(int, tolerance);
        platform::TImage image;
        image.Assign(&raster);
        QCOMPARE(image.size(), QSize(raster.Width(), raster.Height()));
        // Publishing shares the pixels rather than copying them.
        QCOMPARE(std::as_const(image.Picture()).ScanLine(0), std::as_const(raster).ScanLine(0));
        // Renders the control into a picture without showing a window. The size check that follows
        // also needs one device pixel for each pixel of the control, since an image counts its
        // size in device pixels.
        const QImage shown = image.grab().toImage();
        QCOMPARE(shown.size(), image.size());
        for (int y = 0; y < raster.Height(); ++y)
            for (int x = 0; x < raster.Width(); ++x) {
                const QColor seen = shown.pixelColor(x, y);
                // The colours are listed row by row: in a raster 2 wide, the pixel at (1, 1) is
                // entry 1 * 2 + 1 = 3.
                const QColor expected = colours.at(y * raster.Width() + x);
                QVERIFY2(Near(seen, expected, tolerance),
                         qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(seen.name(), expected.name())));
            }
    }

    // The control shows the raster as it was published; a later write to the
    // source shows only after the next publish.
    void imageKeepsPublishedState() {
        TBitmap raster = Raster(1, platform::pf24bit, {{255, 255, 255}});
        platform::TImage image;
        image.Assign(&raster);
        // Blackens the single white pixel, three bytes, in the source after it was published. The
        // control must go on showing white until the next Assign.
        std::fill_n(raster.ScanLine(0), 3, 0);
        QCOMPARE(image.grab().toImage().pixelColor(0, 0), QColor(Qt::white));
        // Read through as_const to get the ScanLine that only reads; the writing one may give the
        // raster a private copy of its pixels.
        QCOMPARE(std::as_const(image.Picture()).ScanLine(0)[0], 255);
        image.Assign(&raster);
        QCOMPARE(image.grab().toImage().pixelColor(0, 0), QColor(Qt::black));
    }

    // Zoomed, the control is the picture's size at that zoom, each pixel a
    // sharp square; a new picture keeps the zoom.
    void imageZoomsWithoutSmoothing() {
        const TBitmap raster =
            Raster(2, platform::pf24bit, {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 10, 20, 30}});
        const QColor colours[2][2] = {{QColor(255, 0, 0), QColor(0, 255, 0)},
                                      {QColor(0, 0, 255), QColor(30, 20, 10)}};
        platform::TImage image;
        image.Assign(&raster);
        image.SetZoom(3);
        QCOMPARE(image.size(), QSize(6, 6));
        const QImage shown = image.grab().toImage();
        // Whole-number division maps the squares back: columns 0 to 2 show picture column 0, and 3
        // to 5 show column 1. Exact equality leaves no room for blended edges.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) QCOMPARE(shown.pixelColor(x, y), colours[y / 3][x / 3]);
        // The two conversions undo each other at zoom 3: 4.5 / 3 = 1.5 and 1.5 / 3 = 0.5, and back
        // by multiplying. Fractions are kept, so the centre of a picture pixel stays its centre.
        QCOMPARE(image.PicturePoint(QPointF(4.5, 1.5)), QPointF(1.5, 0.5));
        QCOMPARE(image.ControlPoint(QPointF(1.5, 0.5)), QPointF(4.5, 1.5));

        // One row of 3 white pixels, 9 bytes. At the zoom kept from before, the control becomes 3
        // * 3 by 1 * 3.
        const TBitmap wide = Raster(3, platform::pf24bit, {std::vector<std::uint8_t>(9, 255)});
        image.Assign(&wide);
        QCOMPARE(image.size(), QSize(9, 3));
        // The views may become ready some time after Assign, so this keeps the event loop running
        // until they are, or fails after a time limit.
        QTRY_VERIFY(image.ViewsReady());
    }

    // The picture as opened shares the pyramid made for the same pixels
    // when it was shown, instead of making another; a changed picture gets
    // its own.
    void imageOpenedSharesThePyramidOfTheSamePixels() {
        // 300 pixels of 3 bytes make the 900 bytes of a row, and there are 200 such rows.
        TBitmap raster = Raster(
            300, platform::pf24bit,
            std::vector<std::vector<std::uint8_t>>(200, std::vector<std::uint8_t>(900, 200)));
        platform::TImage image;
        image.Assign(&raster);
        QTRY_VERIFY(image.ViewsReady());
        const TBitmap opened = raster;  // shares the pixels
        image.SetOpened(&opened);
        // Checked at once, without waiting: had SetOpened started a second pyramid, the views
        // could not be counted on to be ready yet.
        QVERIFY(image.ViewsReady());
        image.SetView(platform::TImage::View::AsOpened);
        QCOMPARE(image.ShownView(), platform::TImage::View::AsOpened);
        // Writing separates this raster from the pixels it shared with the opened picture and with
        // the one published, so the next Assign brings different pixels.
        std::fill_n(raster.ScanLine(0), 3, 0);  // now a private copy
        image.Assign(&raster);
        // A plain check right after Assign, with no event loop run in between, catches the control
        // still waiting for the new pyramid. The line after it then waits for that to finish.
        QVERIFY(!image.ViewsReady());
        QTRY_VERIFY(image.ViewsReady());
    }

    void imageEmpties_data() {
        QTest::addColumn<bool>("noRaster");
        QTest::newRow("no raster") << true;
        QTest::newRow("empty raster") << false;
    }
    void imageEmpties() {
        QFETCH(bool, noRaster);
        const TBitmap picture =
            Raster(5, platform::pf24bit,
                   std::vector<std::vector<std::uint8_t>>(4, std::vector<std::uint8_t>(15)));
        const TBitmap empty;
        platform::TImage image;
        // A real picture goes in first, so that the empty size and picture below come from
        // clearing it and not from the state the control started in.
        image.Assign(&picture);
        QCOMPARE(image.size(), QSize(5, 4));
        image.Assign(noRaster ? nullptr : &empty);
        QCOMPARE(image.size(), QSize(0, 0));
        QVERIFY(image.Picture().Empty());
    }

    // Each dialog offers the full path chosen last; cancel keeps it.
    void fileDialogRemembersChoice_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("open") << false;
        QTest::newRow("save") << true;
    }
    void fileDialogRemembersChoice() {
        QFETCH(bool, save);
        testing_support::TempDir dir;
        platform::TOpenDialog open;
        platform::TSaveDialog saveDialog;
        // The cast gives both branches the common base type, so the reference binds to the chosen
        // dialog itself. The two derived classes have no common type of their own for the
        // conditional to use.
        platform::TFileDialog& dialog =
            save ? static_cast<platform::TFileDialog&>(saveDialog) : open;
        // Only a path: the file is never created, so the open dialog too must accept a name that
        // does not exist.
        const QString chosen = QString::fromStdString(dir.File("first.bmp"));
        {
            // This script must be gone before the dialog is opened again. With its one step used
            // up, it would take the second dialog for an unexpected window and close it.
            ModalScript script({testing_support::TypeFileName(chosen)});
            QVERIFY(dialog.Execute());
            QVERIFY2(script.Done(), qPrintable(script.Problems()));
            QCOMPARE(dialog.FileName(), chosen);
        }
        testing_support::FileDialogSeen seen;
        ModalScript script({testing_support::Cancel(&seen)});
        QVERIFY(!dialog.Execute());
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QCOMPARE(dialog.FileName(), chosen);
        // The fields keep their defaults if the window was not a Qt file dialog, so this is
        // checked before the values that depend on it.
        QVERIFY(seen.fileDialog);
        QCOMPARE(seen.directory, QFileInfo(chosen).absolutePath());
        QCOMPARE(seen.typedName, QStringLiteral("first.bmp"));
        QVERIFY(!seen.nativeDialog);
    }

    // What a typed name becomes: the default extension goes onto a name
    // without one, and an existing file is taken without a question.
    void fileDialogNames_data() {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("save, no extension") << true << "picture"
                                            << ""
                                            << "picture.bmp";
        QTest::newRow("save, .bmp") << true << "picture.bmp"
                                    << ""
                                    << "picture.bmp";
        QTest::newRow("save, other extension") << true << "picture.txt"
                                               << ""
                                               << "picture.txt";
        // The extension is added first, and the name then meets an existing file. A question about
        // overwriting would be a second modal window, one more than the script has steps for, and
        // Done() would fail.
        QTest::newRow("save, no extension, file exists") << true << "old"
                                                         << "old.bmp"
                                                         << "old.bmp";
        QTest::newRow("save, file exists") << true << "old.bmp"
                                           << "old.bmp"
                                           << "old.bmp";
        // No default extension is set on the open dialog, so the typed name comes back as it is.
        QTest::newRow("open, no extension") << false << "picture"
                                            << ""
                                            << "picture";
        QTest::newRow("open, missing file") << false << "missing.bmp"
                                            << ""
                                            << "missing.bmp";
        QTest::newRow("open, JPEG typed") << false << "photo.jpg"
                                          << "photo.jpg"
                                          << "photo.jpg";
    }
    void fileDialogNames() {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, existing);
        QFETCH(QString, chosen);
        testing_support::TempDir dir;
        // Only the file's existence matters here. Its three bytes are no picture, and the dialog
        // is not expected to read them.
        if (!existing.isEmpty())
            testing_support::WriteBytes(dir.File(existing.toStdString()), {1, 2, 3});
        platform::TOpenDialog open;
        platform::TSaveDialog saveDialog;
        saveDialog.SetDefaultExt(QStringLiteral("bmp"));
        platform::TFileDialog& dialog =
            save ? static_cast<platform::TFileDialog&>(saveDialog) : open;
        const QString folder = QString::fromStdString(dir.Path().string());
        // Typed as a full path, so the result does not depend on the folder in which the dialog
        // happens to start.
        ModalScript script({testing_support::TypeFileName(folder + u'/' + typed)});
        QVERIFY(dialog.Execute());
        QVERIFY2(script.Done(), qPrintable(script.Problems()));
        QCOMPARE(dialog.FileName(), folder + u'/' + chosen);
    }
};

int main(int argc, char* argv[]) {
    // Qt's file dialog keeps its history in the user's settings; keep the
    // tests' out of them.
    QStandardPaths::setTestModeEnabled(true);
    // Must be made before the tests run: they create widgets and timers, which need the
    // application object, and reach Guard through Instance().
    platform::TApplication app(argc, argv);
    PlatformUiTest test;
    // The result is 0 only when no test failed, so the exit code tells the caller how the run
    // went.
    return QTest::qExec(&test, argc, argv);
}

#include "PlatformUiTest.moc"
