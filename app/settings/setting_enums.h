#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>
#include <array>

// The enumerations behind the settings. Each value has a short code: the form stored locally, in
// the account preferences on the device and (for the transcript language) in the recording's init
// message. `fromCode` never fails: an unknown code gives the enumeration's default.
//
//   QString c = code(AppLanguage::english);                    // "en"
//   auto lang = fromCode<AppLanguage>(u"fr");                 // AppLanguage::system
namespace mebrix::settings {
Q_NAMESPACE

enum class AppLanguage { german, english, system };
Q_ENUM_NS(AppLanguage)

enum class TranscriptLanguage { automatic, german, english };
Q_ENUM_NS(TranscriptLanguage)

enum class MeetingGrouping { byTime, byProject, byActivity };
Q_ENUM_NS(MeetingGrouping)

enum class MeetingSortOrder { newestFirst, oldestFirst };
Q_ENUM_NS(MeetingSortOrder)

enum class ThemeMode { system, light, dark };
Q_ENUM_NS(ThemeMode)

// Every value in declaration order.
inline constexpr std::array allAppLanguages { AppLanguage::german, AppLanguage::english,
    AppLanguage::system };
inline constexpr std::array allTranscriptLanguages { TranscriptLanguage::automatic,
    TranscriptLanguage::german, TranscriptLanguage::english };
inline constexpr std::array allMeetingGroupings { MeetingGrouping::byTime, MeetingGrouping::byProject,
    MeetingGrouping::byActivity };
inline constexpr std::array allMeetingSortOrders { MeetingSortOrder::newestFirst,
    MeetingSortOrder::oldestFirst };
inline constexpr std::array allThemeModes { ThemeMode::system, ThemeMode::light, ThemeMode::dark };

// "de", "en", "system"
QString code(AppLanguage value);
// "auto", "de", "en"
QString code(TranscriptLanguage value);
// "time", "project", "activity"
QString code(MeetingGrouping value);
// "newest", "oldest"
QString code(MeetingSortOrder value);
// "system", "light", "dark"
QString code(ThemeMode value);

template <typename E> E fromCode(QStringView code);

// Defaults for unknown codes: system, german, byTime, newestFirst, dark.
template <> AppLanguage fromCode<AppLanguage>(QStringView code);
template <> TranscriptLanguage fromCode<TranscriptLanguage>(QStringView code);
template <> MeetingGrouping fromCode<MeetingGrouping>(QStringView code);
template <> MeetingSortOrder fromCode<MeetingSortOrder>(QStringView code);
template <> ThemeMode fromCode<ThemeMode>(QStringView code);

} // namespace mebrix::settings
