/*
 * Holds the process's message style in two atomics and works out a user's language from
 * environment variables. LanguageOfEnvironment takes the variables through a function, so its
 * rules run on any set of them; UsersStyle applies it to the real environment but stores nothing,
 * which is left to SetMessageStyle.
 */
#include "platform/system/MessageStyle.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {
namespace {

std::atomic<Language> language{kWindowStyle.language};
std::atomic<bool> quoteNames{kWindowStyle.quoteNames};

// The variable's value, or empty when it is unset.
std::string Value(const Environment& environment, const char* variable) {
    // A std::string must not be built from a null pointer. Unset and empty variables look alike
    // from here on, so an empty LC_ALL falls through to LC_MESSAGES.
    const char* value = environment(variable);
    return value == nullptr ? std::string() : std::string(value);
}

// "ja_JP.UTF-8@euro" -> language "ja", character set "UTF-8".
struct LocaleName {
    std::string language;
    std::string charset;
};

LocaleName Parsed(std::string_view name) {
    LocaleName parsed;
    const std::size_t modifier = name.find('@');
    // The modifier is cut first, so that it ends up in neither part; without an '@', npos keeps
    // the whole name.
    name = name.substr(0, modifier);
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos) parsed.charset = std::string(name.substr(dot + 1));
    // npos is the largest value, so the minimum picks whichever mark exists and comes first: 2 for
    // "ja_JP.UTF-8", giving "ja", and the whole text for a plain "ja".
    parsed.language = std::string(name.substr(0, std::min(dot, name.find('_'))));
    return parsed;
}

bool IsUtf8(const std::string& charset) {
    if (charset.empty()) return true;  // the language alone: the terminal decides
    std::string lower;
    // Drops hyphens and lowers ASCII letters by hand, so "UTF-8" and "utf8" compare equal whatever
    // the C locale.
    for (const char c : charset)
        if (c != '-') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "utf8";
}

// The language of one entry that has a catalogue; nothing for the others.
bool HasCatalogue(const std::string& language) {
    return language == "ja";
}

}  // namespace

void SetMessageStyle(MessageStyle style) noexcept {
    language.store(style.language, std::memory_order_relaxed);
    quoteNames.store(style.quoteNames, std::memory_order_relaxed);
}

MessageStyle CurrentMessageStyle() noexcept {
    return {language.load(std::memory_order_relaxed), quoteNames.load(std::memory_order_relaxed)};
}

Language LanguageOfEnvironment(const Environment& environment) {
    std::string locale = Value(environment, "LC_ALL");
    if (locale.empty()) locale = Value(environment, "LC_MESSAGES");
    if (locale.empty()) locale = Value(environment, "LANG");
    if (locale.empty() || locale == "C" || locale == "POSIX") return Language::English;
    const LocaleName messages = Parsed(locale);
    if (!IsUtf8(messages.charset)) return Language::English;
    const std::string list = Value(environment, "LANGUAGE");
    for (std::size_t start = 0; start < list.size();) {
        // The last entry has no colon, so its end is clamped to the list's size and the next start
        // lies past it, ending the loop. In "en:ja" the entry [0, 2) has no catalogue and is
        // passed over, then [3, 5) gives Japanese.
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (HasCatalogue(Parsed(std::string_view(list).substr(start, end - start)).language))
            return Language::Japanese;
        start = end + 1;
    }
    return HasCatalogue(messages.language) ? Language::Japanese : Language::English;
}

Language LanguageOfEnvironment() {
    return LanguageOfEnvironment([](const char* variable) { return std::getenv(variable); });
}

MessageStyle UsersStyle() {
    return {LanguageOfEnvironment(), true};
}

}  // namespace platform
