/*
 * Splits incoming text into lines and gathers their data until an empty line completes an event.
 * add() finds the line ends, appendToLine() collects a line that may span several chunks, and
 * endLine() interprets it. The partial line, the event's data and the flags for dropped input
 * persist between calls.
 */
#include "recording/sse_parser.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace mebrix::recording {

QStringList SseParser::add(const QString& chunk)
{
    QStringList events;
    const QStringView text(chunk);
    qsizetype position = 0;
    // The previous chunk ended in CR. A leading LF completes that line end; read on its own it
    // would look like an empty line and end the event early.
    if (m_afterCr && !text.isEmpty()) {
        if (text.front() == u'\n')
            position = 1;
        m_afterCr = false;
    }
    while (position < text.size()) {
        qsizetype end = position;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        appendToLine(text.sliced(position, end - position));
        if (end == text.size())
            break;
        endLine(events);
        position = end + 1;
        if (text[end] == u'\r') {
            if (position == text.size())
                m_afterCr = true; // the LF may come with the next chunk
            else if (text[position] == u'\n')
                ++position;
        }
    }
    return events;
}

void SseParser::appendToLine(QStringView piece)
{
    if (m_lineTooLong || piece.isEmpty())
        return;
    if (m_line.size() + piece.size() > m_maxLine) {
        // A data line that is dropped would leave its event incomplete: the event goes too.
        QString head = m_line;
        // The prefix may be split between buffer and piece: "da" plus "ta: x" is still recognised
        // as a data line.
        head += piece.first(std::min<qsizetype>(piece.size(), 5));
        if (head.startsWith(u"data:"_s))
            m_eventTooLong = true;
        m_lineTooLong = true;
        m_line = QString();
        return;
    }
    m_line += piece;
}

void SseParser::endLine(QStringList& events)
{
    const QString line = std::exchange(m_line, QString());
    // A dropped line leaves m_line empty, so it must return before the empty-line test, which
    // would close the event.
    if (std::exchange(m_lineTooLong, false))
        return;
    if (line.isEmpty()) {
        if (m_hasData && !m_eventTooLong)
            events.append(m_data);
        m_data.clear();
        m_hasData = false;
        m_eventTooLong = false;
        return;
    }
    if (!line.startsWith(u"data:"_s) || m_eventTooLong)
        return;
    qsizetype start = 5;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    const QStringView value = QStringView(line).sliced(start);
    // Includes the line feed that joins data lines: "ab" and "cd" make 5 characters.
    const qsizetype grown = m_data.size() + (m_hasData ? 1 : 0) + value.size();
    if (grown > m_maxEvent) {
        m_eventTooLong = true;
        m_data.clear();
        return;
    }
    if (m_hasData)
        m_data += u'\n';
    m_data += value;
    m_hasData = true;
}

} // namespace mebrix::recording
