/*
 * Writes a picture to a file or to standard output in one of two ways. The bitmap writes BMP
 * itself, while PNG, PBM and TIFF are first encoded whole in memory by Encoded and then saved. An
 * encoding that fails therefore leaves the output untouched.
 */
#include "cli/SavePicture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/formats/Png.h"
#include "platform/formats/Pnm.h"
#include "platform/formats/Tiff.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/SafeSave.h"
#include "platform/system/Translation.h"

namespace {

// The whole file of a format other than BMP, which is written row by row.
std::vector<std::uint8_t> Encoded(const platform::TBitmap& picture, OutputFormat format) {
    switch (format) {
        case OutputFormat::Png:
            return platform::EncodePng(picture);
        case OutputFormat::Pbm:
            return platform::EncodePbm(picture);
        case OutputFormat::Tiff:
            return platform::EncodeTiff(picture);
        case OutputFormat::Bmp:
        case OutputFormat::Svg:  // centre lines: cli/SaveVectors.cpp
        case OutputFormat::Dxf:
        case OutputFormat::GeoJson:
            break;
    }
    // No bytes for the formats not encoded here. SavePicture deals with BMP before it calls this,
    // and a vector format must not be passed, since its empty result would be saved as the file.
    return {};
}

// The name the platform's save messages hold (and quote as they must): the
// file's, or /dev/stdout for standard output.
std::string SaveName(const std::string& output) {
    return output == kStandardStream ? "/dev/stdout" : output;
}

void SaveToStandardOutput(const std::vector<std::uint8_t>& bytes) {
    platform::SafeSave file(STDOUT_FILENO, SaveName(kStandardStream), bytes.size());
    file.Write(bytes);
    file.Commit();
}

}  // namespace

std::string OutputName(const std::string& output) {
    return output == kStandardStream ? "standard output" : platform::NameInMessage(output);
}

void SavePicture(const platform::TBitmap& picture, OutputFormat format, const std::string& output) {
    const bool standardOutput = output == kStandardStream;
    if (format == OutputFormat::Bmp) {
        if (standardOutput)
            picture.SaveToDescriptor(STDOUT_FILENO, SaveName(output));
        else
            picture.SaveToFile(output);
        return;
    }
    std::vector<std::uint8_t> bytes;
    // Only the encoding is inside the try: when memory runs out there, the error names this output
    // and carries ENOMEM, instead of a bare bad_alloc going up to the caller.
    try {
        bytes = Encoded(picture, format);
    } catch (const std::bad_alloc&) {
        platform::RaiseCannotCreate(SaveName(output), ENOMEM);
    }
    if (standardOutput)
        SaveToStandardOutput(bytes);
    else
        platform::SaveFile(output, bytes);
}
