/*
 * Accepts connections on a Unix stream socket in a background thread and, by the mode in force at
 * that moment, closes each one or keeps it open and unanswered. The constructor listens before it
 * starts the thread, so a client can connect as soon as it returns. The destructor wakes the
 * thread through a pipe and joins it before the sockets are closed. The held descriptors are
 * shared with release(), hence the mutex.
 */
#include "fake_system_bus.h"

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

FakeSystemBus::FakeSystemBus(const QString& socketPath)
    : m_path(socketPath)
{
    QFile::remove(m_path);
    m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = m_path.toLocal8Bit();
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0)
        qFatal("fake bus: cannot listen on %s", path.constData());
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        qFatal("fake bus: pipe");
    m_thread = std::thread([this] { run(); });
}

FakeSystemBus::~FakeSystemBus()
{
    const char stop = 'q';
    [[maybe_unused]] const auto written = ::write(m_wake[1], &stop, 1);
    m_thread.join();
    // With the thread joined, nothing can add to m_held any more, so this leaves no held
    // connection open.
    release();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    QFile::remove(m_path);
}

void FakeSystemBus::release()
{
    std::lock_guard lock(m_mutex);
    for (int fd : m_held)
        ::close(fd);
    m_held.clear();
}

void FakeSystemBus::run()
{
    for (;;) {
        pollfd fds[2] = { { m_listen, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_seen;
        if (m_mode == Mode::Refuse) {
            ::close(client);
        } else {
            std::lock_guard lock(m_mutex);
            m_held.push_back(client);
        }
    }
}
