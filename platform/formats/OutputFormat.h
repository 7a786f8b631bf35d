#pragma once

#include <optional>
#include <string>

// The formats corvanel-thin and the Python module write, and the one table
// of their names and extensions: pictures, and the centre lines traced from
// the thinned picture.
enum class OutputFormat { Bmp, Png, Pbm, Tiff, Svg, Dxf, GeoJson };

// The format a --format value names ("bmp", "png", "pbm", "tiff", "svg",
// "dxf", "geojson"); nothing for any other text.
std::optional<OutputFormat> OutputFormatNamed(const std::string& name);

// The format an output file's extension asks for, in either case: .png,
// .pbm, .tif or .tiff, .svg, .dxf, .geojson or .json; BMP for .bmp and for
// any other name.
OutputFormat OutputFormatOfFile(const std::string& fileName);

// The format whose extension the file's name ends in, in either case
// (.bmp, .png, .pbm, .tif, .tiff, .svg, .dxf, .geojson, .json); nothing for
// any other name.
std::optional<OutputFormat> OutputFormatOfExtension(const std::string& fileName);

// Every extension of the table's picture formats, in its order:
// ".bmp, .png, .pbm, .tif, .tiff".
std::string PictureExtensions();

// The extension, dot included, of the files written in a format
// (".tif" for TIFF).
const char* OutputExtension(OutputFormat format);

// The formats of centre lines rather than pictures.
bool IsVectorFormat(OutputFormat format);

// The --format names, for messages: "bmp, png, ... or geojson".
std::string OutputFormatNames();
