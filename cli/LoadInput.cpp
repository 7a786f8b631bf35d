/*
 * Loads one picture by settling the name to read, taking memory for it, decoding it and handing
 * the result to the store. A platform::Error from any of these steps is reworded so that it speaks
 * of the input as the user named it.
 */
#include "cli/LoadInput.h"

#include "cli/MemoryNeed.h"
#include "cli/SpooledInput.h"
#include "cli/StandardStream.h"
#include "image/Cimg.h"
#include "platform/raster/Bitmap.h"
#include "platform/system/Error.h"
#include "platform/system/MemoryLimit.h"
#include "platform/system/Translation.h"

namespace {

constexpr char kStandardInputName[] = "standard input";

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again; `from` must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The readers' own texts and the open error hold the file's name; the
// others get it in front.
bool NamesTheFile(const std::string& message, const std::string& name) {
    return message.find(name) != std::string::npos;
}

// The reader's error told in the user's terms: the name they gave, and the
// limit a picture too large passed.
platform::Error Explained(const platform::Error& e, const std::string& readName,
                          const std::string& shownName) {
    std::string message = e.what();
    const std::string readShown = platform::NameInMessage(readName);
    // Must come before the check below: a message that held only the read name would otherwise get
    // a second name in front.
    if (readShown != shownName) ReplaceAll(message, readShown, shownName);
    if (!NamesTheFile(message, shownName)) message = "cannot load " + shownName + ": " + message;
    if (e.reason() == platform::Reason::TooLarge) message += " (" + PastTheLimit() + ")";
    return platform::Error(message, e.reason(), e.systemError());
}

}  // namespace

std::string PastTheLimit() {
    return "more than the memory limit of " + platform::MiB(RunMemory().Total()) +
           "; --max-memory sets it";
}

std::string InputName(const std::string& input) {
    return input == kStandardStream ? kStandardInputName : platform::NameInMessage(input);
}

platform::PictureFormat LoadInput(const std::string& input, Cimg& store, const RunSteps& steps,
                                  platform::MemoryBudget::Share& share) {
    const std::string shownName = InputName(input);
    // Declared outside the try so that the handler has a name even when making the spool throws.
    std::string readName = SpooledInput::ReadName(input);
    try {
        const SpooledInput spool(input);
        readName = spool.FileName();
        // The share belongs to the caller, so the memory stays taken after this returns.
        share = TakeMemoryFor(readName, spool.InMemory(), steps);
        platform::TBitmap picture;
        const platform::PictureFormat format = platform::LoadPictureByContent(readName, picture);
        // Thrown inside the try, so this message has its name replaced too.
        if (picture.Empty())
            throw platform::Error(platform::NameInMessage(readName) + ": the file holds no picture",
                                  platform::Reason::BadSize);
        store.Assign(picture);
        return format;
    } catch (const platform::Error& e) {
        throw Explained(e, readName, shownName);
    }
}
