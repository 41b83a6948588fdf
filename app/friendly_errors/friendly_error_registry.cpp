/*
 * Looks up the wording for a failure among the registered rows, builds the wording functions for
 * fixed texts and produces readable type names. Rows are tried in the order they were registered.
 */
#include "friendly_errors/friendly_error_registry.h"

#include <memory>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace mebrix::friendly_errors {

using namespace Qt::StringLiterals;

std::optional<FriendlyError> FriendlyErrorRegistry::find(
    const l10n::L& texts, const std::exception& failure) const
{
    // Two passes keep family fallbacks behind all specific rows: a fallback in row 0 loses to a
    // specific row 5 that also fits. A fitting row that returns no wording does not end the
    // search.
    for (const bool fallbacks : { false, true }) {
        for (const Row& row : m_rows) {
            if (row.familyFallback != fallbacks || !row.matches(failure))
                continue;
            if (auto wording = row.wording(texts, failure))
                return wording;
        }
    }
    return std::nullopt;
}

FriendlyErrorRegistry::Wording FriendlyErrorRegistry::fixed(
    TextPair title, std::optional<TextPair> hint, bool generalFallback)
{
    // Both languages are captured and the choice is made per lookup, so the rows need no
    // rebuilding when the language changes.
    return [title = std::move(title), hint = std::move(hint), generalFallback](
               const l10n::L& texts, const std::exception&) -> std::optional<FriendlyError> {
        return FriendlyError { title.in(texts), hint ? std::optional(hint->in(texts)) : std::nullopt,
            generalFallback };
    };
}

QString FriendlyErrorRegistry::className(const std::type_info& type)
{
    QString name;
#if defined(__GNUG__)
    int status = 0;
    // The demangled name is allocated with malloc, hence free as the deleter. If demangling fails,
    // the raw name is used.
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : type.name());
#else
    name = QString::fromUtf8(type.name());
    for (const auto prefix : { u"class "_s, u"struct "_s }) {
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
    }
#endif
    // Our own classes read better without the namespaces; the standard ones keep "std::".
    if (name.startsWith(u"mebrix::"_s))
        name = name.mid(name.lastIndexOf(u"::"_s) + 2);
    return name;
}

} // namespace mebrix::friendly_errors
