#pragma once

#include <QString>
#include <QStringList>

namespace mebrix::recording {

// Cuts a server-sent event stream into the data of its events. Only "data:" lines count; event,
// id, retry and comment lines are ignored. A line ends with CRLF, LF or a bare CR; a partial line
// waits for the next chunk.
//
// The peer decides how much arrives, so everything held is capped: a line longer than kMaxLine
// characters is dropped as a whole (up to its line end; an over-long data line takes its event with
// it), and an event whose data would exceed kMaxEvent characters is dropped as a whole (up to its
// empty line). The buffer never holds more than one partial line, so it is bounded by kMaxLine
// too. A status is one JSON line, so the line cap leaves room for hours of transcript in one event.
class SseParser {
public:
    static constexpr qsizetype kMaxLine = 1024 * 1024;
    static constexpr qsizetype kMaxEvent = 2 * 1024 * 1024;

    // Smaller caps let the fuzz target reach them with short inputs.
    explicit SseParser(qsizetype maxLine = kMaxLine, qsizetype maxEvent = kMaxEvent)
        : m_maxLine(maxLine)
        , m_maxEvent(maxEvent)
    {
    }

    // The data of every event completed by this chunk, in arrival order.
    QStringList add(const QString& chunk);

private:
    void appendToLine(QStringView piece);
    void endLine(QStringList& events);

    qsizetype m_maxLine;
    qsizetype m_maxEvent;
    QString m_line;
    bool m_lineTooLong = false;
    // A CR ended the last line; a LF right after it belongs to the same line end.
    bool m_afterCr = false;
    QString m_data;
    bool m_hasData = false;
    bool m_eventTooLong = false;
};

} // namespace mebrix::recording
