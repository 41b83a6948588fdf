#pragma once

#include "friendly_errors/friendly_error.h"
#include "l10n/l.h"

#include <functional>
#include <typeinfo>
#include <vector>

namespace mebrix::friendly_errors {

// A text in both languages, German first.
struct TextPair {
    QString de;
    QString en;

    QString in(const l10n::L& texts) const { return texts.text(de, en); }
};

// The wording of each kind of failure. Every exception family contributes its rows from its own
// file (auth_texts.cpp, trust_texts.cpp, …) through one registration in builtin_families.cpp;
// friendlyError looks up the first matching row.
class FriendlyErrorRegistry {
public:
    using Matcher = std::function<bool(const std::exception&)>;
    // None lets the lookup go on (a row that only fits some members of its type).
    using Wording = std::function<std::optional<FriendlyError>(const l10n::L&, const std::exception&)>;

    struct Row {
        QString kind; // the exception type's name, for diagnostics and tests
        Matcher matches;
        Wording wording;
        bool familyFallback = false;
    };

    // Fixed texts for E and every type derived from it.
    template <class E> void add(TextPair title, std::optional<TextPair> hint = std::nullopt)
    {
        addRow<E>(fixed(std::move(title), std::move(hint), false), false);
    }

    // Wording computed from the failure itself (the device's reasons, its own message, …).
    template <class E> void add(std::function<std::optional<FriendlyError>(const l10n::L&, const E&)> wording)
    {
        addRow<E>(
            [wording = std::move(wording)](const l10n::L& texts, const std::exception& failure) {
                return wording(texts, dynamic_cast<const E&>(failure));
            },
            false);
    }

    // The general text of a whole family; asked only after every specific row, and logged.
    template <class E> void addFamilyFallback(TextPair title, std::optional<TextPair> hint = std::nullopt)
    {
        addRow<E>(fixed(std::move(title), std::move(hint), true), true);
    }

    // The wording of the first specific row that fits, else of the first family fallback; none
    // when no row fits.
    std::optional<FriendlyError> find(const l10n::L& texts, const std::exception& failure) const;

    const std::vector<Row>& rows() const { return m_rows; }

    // The rows of every family built into the app (see builtin_families.cpp).
    static const FriendlyErrorRegistry& builtIn();

    // The name failureTypeName gives for a class that is not one of our exception families.
    static QString className(const std::type_info& type);

private:
    static Wording fixed(TextPair title, std::optional<TextPair> hint, bool generalFallback);

    template <class E> void addRow(Wording wording, bool familyFallback)
    {
        static_assert(std::is_base_of_v<std::exception, E>);
        m_rows.push_back(Row { className(typeid(E)),
            [](const std::exception& failure) { return dynamic_cast<const E*>(&failure) != nullptr; },
            std::move(wording), familyFallback });
    }

    std::vector<Row> m_rows;
};

} // namespace mebrix::friendly_errors
