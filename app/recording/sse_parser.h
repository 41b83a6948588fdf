#pragma once

#include <QString>
#include <QStringList>

namespace mebrix::recording {

// Cuts a server-sent event stream into the data of its events. Only "data:" lines count; event,
// id, retry and comment lines are ignored. A partial line waits for the next chunk.
class SseParser {
public:
    // The data of every event completed by this chunk, in arrival order.
    QStringList add(const QString& chunk);

private:
    QString m_buffer;
    QStringList m_data;
};

} // namespace mebrix::recording
