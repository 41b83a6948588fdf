#pragma once

#include <QtGlobal>

namespace mebrix::lists {

// Overlapping loads of the same thing: every load takes a ticket when it starts, and only the
// newest ticket may store its answer (an older answer may arrive later and is dropped).
class LoadGeneration {
public:
    class Ticket {
    public:
        bool operator==(const Ticket&) const = default;

    private:
        friend class LoadGeneration;
        explicit Ticket(quint64 value)
            : m_value(value)
        {
        }
        quint64 m_value;
    };

    Ticket next() { return Ticket(++m_value); }
    bool isCurrent(Ticket ticket) const { return ticket.m_value == m_value; }
    // Every load in flight becomes stale (the owner no longer wants any answer).
    void invalidate() { ++m_value; }

private:
    quint64 m_value = 0;
};

} // namespace mebrix::lists
