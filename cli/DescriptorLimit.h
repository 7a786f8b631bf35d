#pragma once

// How many files of a batch may be thinned at once within the open-file
// limit (ulimit -n): each takes a few descriptors (the input, the output's
// folder and its new file) beside those open already. At least 1.
int JobsTheDescriptorsAllow();

// The soft open-file limit; 0 when there is none.
long OpenFileLimit();
