#include "recording/sse_parser.h"

using namespace Qt::StringLiterals;

namespace mebrix::recording {

QStringList SseParser::add(const QString& chunk)
{
    m_buffer += chunk;
    QStringList events;
    qsizetype position = 0;
    while (true) {
        const qsizetype feed = m_buffer.indexOf(u'\n', position);
        if (feed < 0)
            break;
        QString line = m_buffer.mid(position, feed - position);
        line.remove(u'\r');
        position = feed + 1;
        if (line.isEmpty()) {
            if (!m_data.isEmpty()) {
                events.append(m_data.join(u'\n'));
                m_data.clear();
            }
        } else if (line.startsWith(u':')) {
            continue;
        } else if (line.startsWith(u"data:"_s)) {
            qsizetype start = 5;
            while (start < line.size() && line.at(start).isSpace())
                ++start;
            m_data.append(line.mid(start));
        }
    }
    m_buffer.remove(0, position);
    return events;
}

} // namespace mebrix::recording
