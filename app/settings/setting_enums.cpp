/*
 * Translates the settings enumerations to short codes and back. The code() overloads hold the
 * texts, and fromCode() searches the arrays of values by calling code() on them, so both
 * directions share one set of texts. A new enumerator therefore needs a case in code() and an
 * entry in its array, or it cannot be read back.
 */
#include "settings/setting_enums.h"

namespace mebrix::settings {

using namespace Qt::StringLiterals;

namespace {

// Finds the value whose code equals `text`, else `fallback`.
template <typename E, std::size_t N>
E findByCode(const std::array<E, N>& values, QStringView text, E fallback)
{
    // The comparison is exact and case-sensitive: for AppLanguage, "de" matches the first entry,
    // while "DE" passes all three and gives the fallback system.
    for (E value : values) {
        if (code(value) == text)
            return value;
    }
    return fallback;
}

} // namespace

QString code(AppLanguage value)
{
    // There is no default label, so compilers can warn about an unhandled enumerator. The value
    // that breaks out shares the final return, which also catches a number outside the
    // enumeration.
    switch (value) {
    case AppLanguage::german:
        return u"de"_s;
    case AppLanguage::english:
        return u"en"_s;
    case AppLanguage::system:
        break;
    }
    return u"system"_s;
}

QString code(TranscriptLanguage value)
{
    // The final return belongs to english and is not the default: unknown text read by fromCode()
    // becomes german.
    switch (value) {
    case TranscriptLanguage::automatic:
        return u"auto"_s;
    case TranscriptLanguage::german:
        return u"de"_s;
    case TranscriptLanguage::english:
        break;
    }
    return u"en"_s;
}

QString code(MeetingGrouping value)
{
    switch (value) {
    case MeetingGrouping::byTime:
        return u"time"_s;
    case MeetingGrouping::byProject:
        return u"project"_s;
    case MeetingGrouping::byActivity:
        break;
    }
    return u"activity"_s;
}

QString code(MeetingSortOrder value)
{
    return value == MeetingSortOrder::oldestFirst ? u"oldest"_s : u"newest"_s;
}

QString code(ThemeMode value)
{
    switch (value) {
    case ThemeMode::system:
        return u"system"_s;
    case ThemeMode::light:
        return u"light"_s;
    case ThemeMode::dark:
        break;
    }
    return u"dark"_s;
}

template <> AppLanguage fromCode<AppLanguage>(QStringView text)
{
    return findByCode(allAppLanguages, text, AppLanguage::system);
}

template <> TranscriptLanguage fromCode<TranscriptLanguage>(QStringView text)
{
    // Unknown text becomes german, not automatic, so "fr" does not turn on language detection.
    return findByCode(allTranscriptLanguages, text, TranscriptLanguage::german);
}

template <> MeetingGrouping fromCode<MeetingGrouping>(QStringView text)
{
    return findByCode(allMeetingGroupings, text, MeetingGrouping::byTime);
}

template <> MeetingSortOrder fromCode<MeetingSortOrder>(QStringView text)
{
    return findByCode(allMeetingSortOrders, text, MeetingSortOrder::newestFirst);
}

template <> ThemeMode fromCode<ThemeMode>(QStringView text)
{
    return findByCode(allThemeModes, text, ThemeMode::dark);
}

} // namespace mebrix::settings
