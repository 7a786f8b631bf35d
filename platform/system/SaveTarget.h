#pragma once

// Where the bytes of a save go, decided before anything is written. Internal
// to SafeSave.

#include <sys/stat.h>

#include <string>

#include "platform/system/FileDescriptor.h"

namespace platform {

struct SaveTarget {
    enum class Way {
        Create,   // a new file, linked into the folder when complete
        Replace,  // a new file renamed over the old one when complete
        InPlace,  // the old file itself, cut and rewritten
        Into,     // a device, FIFO or socket, written into as it is
    };
    Way way = Way::Create;
    FileDescriptor folder;       // Create, Replace: the folder that gets the name
    bool folderSyncable = true;  // false when the folder could be opened only as a path
    std::string name;            // Create, Replace: the file's name in that folder
    struct stat existing {};     // Replace, InPlace, Into: the file found there
    FileDescriptor file;         // InPlace, Into: open for writing
};

// Follows fileName to the file it means: through symbolic links (a dangling
// one means its target), refusing a folder, checking that the user may write
// an existing file as a plain create would. Picks the way: Replace where a
// rename can take the old file's place, InPlace where it cannot (other names
// link to the file, or the folder's sticky bit forbids it), Into for what is
// not a regular file. Raises the create error.
SaveTarget FindSaveTarget(const std::string& fileName);

// Turns a Replace into an InPlace, for a folder that refuses new files.
void WriteInPlace(SaveTarget& target, const std::string& fileName);

}  // namespace platform
