#pragma once

#include <optional>
#include <string>

// The formats corvanel-thin and the Python module write, and the one table
// of their names and extensions.
enum class OutputFormat { Bmp, Png, Pbm, Tiff };

// The format a --format value names ("bmp", "png", "pbm", "tiff"); nothing
// for any other text.
std::optional<OutputFormat> OutputFormatNamed(const std::string& name);

// The format an output file's extension asks for, in either case: .png,
// .pbm, .tif or .tiff; BMP for .bmp and for any other name.
OutputFormat OutputFormatOfFile(const std::string& fileName);

// The format whose extension the file's name ends in, in either case
// (.bmp, .png, .pbm, .tif, .tiff); nothing for any other name.
std::optional<OutputFormat> OutputFormatOfExtension(const std::string& fileName);

// Every extension of the table, in its order: ".bmp, .png, .pbm, .tif, .tiff".
std::string OutputExtensions();

// The extension, dot included, of the files written in a format
// (".tif" for TIFF).
const char* OutputExtension(OutputFormat format);
