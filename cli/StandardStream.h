#pragma once

// The name that stands for standard input as INPUT and for standard output
// as OUTPUT.
inline constexpr char kStandardStream[] = "-";
