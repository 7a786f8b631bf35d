#pragma once

#include <cstdint>
#include <string>

#include "platform/formats/DeclaredSize.h"
#include "platform/formats/OutputFormat.h"
#include "platform/system/MemoryBudget.h"

// What a file's run does, as far as its memory goes.
struct RunSteps {
    bool thin = true;
    bool graph = false;  // the branch table, which keeps the figures beside the plane
    OutputFormat format = OutputFormat::Bmp;
};

// The most memory one file's run takes at once, from its header: the
// picture as read, the 24-bit picture the thinning works on, the engine's
// plane (and the figures the branch table needs) and the file being
// written, as they live side by side, beside the input's own bytes where
// they are in memory (a copy of standard input, or a JPEG file, which its
// reader takes whole).
std::uint64_t MemoryToRun(const platform::DeclaredSize& size, const RunSteps& steps,
                          std::uint64_t inputBytes);

// The run's memory, shared by the files of a batch; set once before any
// file is read.
void SetRunMemory(std::size_t bytes);
platform::MemoryBudget& RunMemory();

// Takes the share of the run's memory that the file named readName (a copy
// in memory when `copied`) needs,
// waiting for other files to give theirs back; the whole budget when its
// header cannot be read (its reader will say why). Raises platform::Error
// (TooLarge) when it needs more than the whole budget.
platform::MemoryBudget::Share TakeMemoryFor(const std::string& readName, bool copied,
                                            const RunSteps& steps);
