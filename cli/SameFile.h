#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether an output is one of the inputs: the same file (device and inode,
// so also through a symbolic or hard link), as cp refuses to copy a file
// onto itself. Each input that is a regular file is opened and asked; "-"
// is standard input as INPUT, standard output as OUTPUT. Only regular files
// count: a device or FIFO is written into, never replaced, and is not
// opened here. Returns the problem, naming both,
// or nothing. Every pair is checked before any work starts.
std::optional<std::string> OutputIsAnInput(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& outputs);
