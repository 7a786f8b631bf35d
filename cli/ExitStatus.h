#pragma once

// corvanel-thin's exit statuses, as its manual page lists them.
enum ExitStatus {
    kSuccess = 0,
    kCannotLoad = 1,  // INPUT cannot be loaded, or there is not enough memory to thin it
    kUsage = 2,
    kCannotSave = 3,  // OUTPUT cannot be written
};
