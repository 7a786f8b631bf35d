#pragma once

#include <string>

#include "cli/MemoryNeed.h"
#include "platform/formats/PictureFormat.h"
#include "platform/system/MemoryBudget.h"

class Cimg;

// Loads INPUT, or standard input for "-", into the store, its format told
// by its content; returns the format. Raises platform::Error with the
// reader's reason and a message that names the input ("standard input" for
// "-") and, for a picture past the memory limit, says what that limit is.
// Before decoding, takes into `share` the run's memory the file will need
// for the steps, waiting while other files hold it (RunMemory()).
platform::PictureFormat LoadInput(const std::string& input, Cimg& store, const RunSteps& steps,
                                  platform::MemoryBudget::Share& share);

// How messages name an input: "standard input" for "-".
std::string InputName(const std::string& input);

// Says that a picture passes the memory limit, and what the limit is.
std::string PastTheLimit();
