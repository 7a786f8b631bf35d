#pragma once

#include <string>

#include "platform/formats/PictureFormat.h"

class Cimg;

// Loads INPUT, or standard input for "-", into the store, its format told
// by its content; returns the format. Raises platform::Error with the
// reader's reason and a message that names the input ("standard input" for
// "-") and, for a picture past the raster limit, says what that limit is.
platform::PictureFormat LoadInput(const std::string& input, Cimg& store);

// How messages name an input: "standard input" for "-".
std::string InputName(const std::string& input);

// Says that a picture passes the raster limit, and what the limit is.
std::string PastTheLimit();
