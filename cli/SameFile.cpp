#include "cli/SameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <utility>

#include "cli/LoadInput.h"
#include "cli/SavePicture.h"
#include "cli/StandardStream.h"
#include "platform/system/FileDescriptor.h"

namespace {

using Identity = std::pair<dev_t, ino_t>;

// The regular file an input names, asked of the file once open; nothing
// when it is none. Only a name that is a regular file is opened: opening and
// closing a FIFO would end the stream its writer has begun, and the read
// that follows would wait for a writer for ever.
std::optional<Identity> InputIdentity(const std::string& input) {
    struct stat info {};
    if (input == kStandardStream) {
        if (::fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
    } else {
        if (::stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        const platform::FileDescriptor fd(
            ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

// The regular file an output would replace or write into, through links.
std::optional<Identity> OutputIdentity(const std::string& output) {
    struct stat info {};
    const int result =
        output == kStandardStream ? ::fstat(STDOUT_FILENO, &info) : ::stat(output.c_str(), &info);
    if (result != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

}  // namespace

std::optional<std::string> OutputIsAnInput(const std::vector<std::string>& inputs,
                                           const std::vector<std::string>& outputs) {
    std::map<Identity, const std::string*> read;
    for (const std::string& input : inputs)
        if (const auto identity = InputIdentity(input)) read.emplace(*identity, &input);
    for (const std::string& output : outputs) {
        const auto identity = OutputIdentity(output);
        if (!identity) continue;
        const auto found = read.find(*identity);
        if (found != read.end())
            return InputName(*found->second) + " and " + OutputName(output) +
                   " are the same file; it would be replaced by its own result";
    }
    return std::nullopt;
}
