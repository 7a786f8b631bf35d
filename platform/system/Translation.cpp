/*
 * Looks up message texts in a gettext catalogue held in memory and fills their arguments in. The
 * catalogue is parsed once, at the first lookup in Japanese, into a map whose keys and values
 * point into the catalogue's own bytes, so those bytes must outlive it. A text that cannot be
 * found comes back in English, so a bad catalogue costs translations but raises no error.
 */
#include "platform/system/Translation.h"

#include <cstdint>
#include <cstring>
#include <map>

#include "platform/system/Catalogue.h"
#include "platform/system/MessageStyle.h"
#include "platform/system/QuotedName.h"

namespace platform {
namespace {

// A catalogue in gettext's MO form, as msgfmt writes it: a header of 32-bit
// words (magic, revision, count, offset of the English table, offset of the
// translations), then in each table a length and an offset per string.
class MoCatalogue {
public:
    MoCatalogue(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {
        if (size_ < 28) return;
        const std::uint32_t magic = Word(0);
        // Word() obeys swapped_, so the second read sees the magic with its bytes reversed. If
        // neither order fits, the map stays empty.
        if (magic != kMagic) {
            swapped_ = true;
            if (Word(0) != kMagic) return;
        }
        const std::uint32_t count = Word(8), originals = Word(12), translations = Word(16);
        for (std::uint32_t i = 0; i < count; ++i) {
            const char* english = String(originals + 8 * i);
            const char* translation = String(translations + 8 * i);
            // The entry with the empty English text is the catalogue's own header, not a message.
            if (english == nullptr || translation == nullptr || *english == '\0') continue;
            texts_.emplace(english, translation);
        }
    }

    const char* Find(const char* english) const {
        const auto found = texts_.find(english);
        return found == texts_.end() ? nullptr : found->second;
    }

private:
    static constexpr std::uint32_t kMagic = 0x950412de;

    std::uint32_t Word(std::size_t at) const {
        // A word that runs past the end reads as 0.
        if (at + 4 > size_) return 0;
        std::uint32_t word;
        std::memcpy(&word, bytes_ + at, 4);
        return swapped_ ? __builtin_bswap32(word) : word;
    }

    // The string whose length and offset stand at `at`; msgfmt ends each
    // with a NUL, which is checked rather than trusted.
    const char* String(std::size_t at) const {
        const std::size_t length = Word(at), offset = Word(at + 4);
        // Subtracting after the offset check avoids an overflowing sum. With size 100 and offset
        // 90, length 9 passes with its NUL at 99; length 10 is refused.
        if (offset >= size_ || length >= size_ - offset || bytes_[offset + length] != 0)
            return nullptr;
        return reinterpret_cast<const char*>(bytes_ + offset);
    }

    // Compares the characters; the default order would compare addresses and miss an equal text
    // stored elsewhere.
    struct Less {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    const unsigned char* bytes_;
    std::size_t size_;
    bool swapped_ = false;
    std::map<const char*, const char*, Less> texts_;
};

const MoCatalogue& Japanese() {
    static const MoCatalogue catalogue(catalogue::kJapanese, catalogue::kJapaneseSize);
    return catalogue;
}

}  // namespace

const char* Translated(const char* english) {
    if (CurrentMessageStyle().language != Language::Japanese) return english;
    const char* translation = Japanese().Find(english);
    return translation != nullptr ? translation : english;
}

std::string Formatted(const char* english, std::initializer_list<std::string_view> arguments) {
    const char* pattern = Translated(english);
    std::string text;
    auto next = arguments.begin();
    for (const char* c = pattern; *c != '\0'; ++c) {
        const bool directive = c[0] == '%' && (c[1] == 's' || c[1] == 'd');
        // A directive without an argument left is copied as it stands. Inserted text is not
        // scanned again, so a "%s" in a file name stays literal.
        if (directive && next != arguments.end()) {
            text += *next++;
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            text += '%';
            ++c;
        } else {
            text += *c;
        }
    }
    return text;
}

std::string NameInMessage(std::string_view fileName) {
    if (CurrentMessageStyle().quoteNames) return ShellQuoted(fileName);
    return std::string(fileName);
}

}  // namespace platform
