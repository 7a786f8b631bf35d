#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/formats/PictureFormat.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/PixelConversion.h"
#include "support/Pictures.h"
#include "support/TestFiles.h"

// Running the built corvanel-thin from the tests.
namespace cli_testing {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command, capturing both streams.
inline Outcome RunShell(const testing_support::TempDir& dir, const std::string& command) {
    const std::string out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    const std::string line = "( " + command + " ) >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(line.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto outBytes = testing_support::ReadBytes(out);
    const auto errBytes = testing_support::ReadBytes(err);
    outcome.out.assign(outBytes.begin(), outBytes.end());
    outcome.err.assign(errBytes.begin(), errBytes.end());
    return outcome;
}

inline std::string Thin() {
    return Quote(CORVANEL_THIN);
}

// Runs the built program with the arguments.
inline Outcome RunThin(const testing_support::TempDir& dir, const std::string& arguments) {
    return RunShell(dir, Thin() + " " + arguments);
}

// A picture file of any format the program reads as text rows of its red
// bytes ('#' 0, '.' 255, '?' any other); empty when it cannot be read.
inline std::vector<std::string> RowsOfFile(const std::string& file) {
    platform::TBitmap bitmap;
    try {
        platform::LoadPictureByContent(file, bitmap);
    } catch (const platform::Error&) {
        return {};
    }
    const platform::TBitmap picture = platform::To24Bit(bitmap);
    std::vector<std::string> rows;
    for (int y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        std::string text;
        for (int x = 0; x < picture.Width(); ++x)
            text += row[3 * x + 2] == 0 ? '#' : row[3 * x + 2] == 255 ? '.' : '?';
        rows.push_back(text);
    }
    return rows;
}

// A fixture of tests/data/codecs (make_codec_fixtures.py).
inline std::string Codecs(const std::string& name) {
    return testing_support::DataFile("codecs/" + name);
}

// A black square thick enough to thin, on white, as a 24-bit BMP file; and
// what thinning leaves of it.
inline void WriteThickSquare(const std::string& file) {
    const auto square =
        testing_support::TextPicture::FromRows({".....", ".###.", ".###.", ".###.", "....."});
    testing_support::WriteBytes(file,
                                testing_support::Bmp24(square.width, square.height, square.Bgr()));
}
inline const std::vector<std::string> kThinSquare = {".....", ".....", "..#..", ".....", "....."};

}  // namespace cli_testing
