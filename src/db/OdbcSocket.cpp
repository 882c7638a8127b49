/*
 * Finds the TCP socket a login opens. It records the inodes of the process's IPv4 and IPv6 stream
 * sockets before the login starts, then looks for a new one whose peer is on the expected port,
 * and duplicates its descriptor so it can later be shut or queried through TCP_INFO. A single
 * process-wide turn lets only one search run at a time, so any new socket belongs to the login
 * holding the turn. The constructor takes the turn; find() gives it back on success, the
 * destructor gives it back otherwise, and after handOver() a background thread gives it back. On
 * Windows no socket is ever found and the socket calls do nothing.
 */
#include "db/OdbcSocket.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <QDir>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// ---- the process-wide turn -----------------------------------------------------------------

// Never destroyed: a login left to end alone may give the turn back while the program ends.
struct Turn {
    std::mutex mutex;
    std::condition_variable free;
    bool taken = false;
};
Turn& turn() {
    static Turn* t = new Turn;
    return *t;
}

bool takeTurn(std::chrono::steady_clock::time_point until, const std::function<bool()>& stopped) {
    Turn& t = turn();
    std::unique_lock<std::mutex> lock(t.mutex);
    // The wait runs in 20 ms slices rather than only on the condition, so a stop or the deadline
    // is noticed even when nobody gives the turn back. On false the turn is left untouched.
    while (t.taken) {
        if ((stopped && stopped()) || std::chrono::steady_clock::now() >= until)
            return false;
        t.free.wait_for(lock, std::chrono::milliseconds(20));
    }
    t.taken = true;
    return true;
}

void giveTurnBack() {
    Turn& t = turn();
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        t.taken = false;
    }
    t.free.notify_all();
}

#ifndef _WIN32

struct Candidate {
    int fd;
    quint64 inode;
};

// The stream sockets of the process over IPv4 or IPv6.
std::vector<Candidate> tcpSockets() {
    std::vector<Candidate> out;
    std::vector<int> fds;
    // /proc/self/fd lists only the descriptors that are open. Where it is missing or empty, every
    // descriptor below 4096 is tried, and fstat drops the closed ones.
    const QDir proc(QStringLiteral("/proc/self/fd"));
    const QStringList names =
        proc.exists() ? proc.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                      : QStringList();
    if (!names.isEmpty()) {
        for (const QString& n : names) {
            bool ok = false;
            const int fd = n.toInt(&ok);
            if (ok)
                fds.push_back(fd);
        }
    } else {
        for (int fd = 0; fd < 4096; ++fd)
            fds.push_back(fd);
    }
    for (int fd : fds) {
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            (addr.ss_family != AF_INET && addr.ss_family != AF_INET6))
            continue;
        int type = 0;
        socklen_t typeLen = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_STREAM)
            continue;
        // The inode names the socket itself, so a descriptor number reused after a close is not
        // mistaken for a socket seen earlier.
        out.push_back({fd, static_cast<quint64>(st.st_ino)});
    }
    return out;
}

// The peer's port; -1 while not connected.
int peerPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return -1;
}

#endif

} // namespace

// ---- ServerSocket --------------------------------------------------------------------------

struct ServerSocket::Fd {
    int fd = -1;
    ~Fd() {
#ifndef _WIN32
        if (fd >= 0)
            close(fd);
#endif
    }
};

#ifndef _WIN32

void ServerSocket::shut() const {
    if (m_fd)
        shutdown(m_fd->fd, SHUT_RDWR);
}

qint64 ServerSocket::silentMs() const {
    if (!m_fd)
        return -1;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(m_fd->fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return -1;
    // tcpi_last_data_recv is the kernel's count of milliseconds since data last arrived on the
    // connection.
    return info.tcpi_last_data_recv;
}

ServerSocket::State ServerSocket::state() const {
    if (!m_fd)
        return State::Unknown;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(m_fd->fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return State::Unknown;
    switch (info.tcpi_state) {
    case TCP_ESTABLISHED:
        return State::Open;
    case TCP_CLOSE_WAIT:
    case TCP_LAST_ACK:
        return State::ClosedByServer;
    case TCP_CLOSE: // straight from an open connection: the server reset it
        return State::Reset;
    default:
        return State::Unknown;
    }
}

#else

void ServerSocket::shut() const {}
qint64 ServerSocket::silentMs() const {
    return -1;
}
ServerSocket::State ServerSocket::state() const {
    return State::Unknown;
}

#endif

// ---- LoginSocketSearch ---------------------------------------------------------------------

struct LoginSocketSearch::Before {
    std::set<quint64> inodes;
};

LoginSocketSearch::LoginSocketSearch(int port, std::chrono::steady_clock::time_point until,
                                     const std::function<bool()>& stopped)
    : m_port(port), m_before(new Before) {
    // The snapshot is taken only with the turn held, so no other searching login can add a socket
    // between the snapshot and find().
    m_turn = takeTurn(until, stopped);
#ifndef _WIN32
    if (m_turn)
        for (const Candidate& c : tcpSockets())
            m_before->inodes.insert(c.inode);
#endif
}

LoginSocketSearch::~LoginSocketSearch() {
    if (m_turn)
        giveTurnBack();
}

ServerSocket LoginSocketSearch::find() {
#ifndef _WIN32
    // Without the turn (never granted, or already handed over) no search is made, since a new
    // socket could then belong to another login.
    if (m_found.known() || !m_turn)
        return m_found;
    for (const Candidate& c : tcpSockets()) {
        if (m_before->inodes.count(c.inode))
            continue;
        // Connected to the server's port (a socket still connecting may yet be given up for
        // the server's next address).
        const int peer = peerPort(c.fd);
        // A port of 0 or less (for example a freetds.conf entry without a port) accepts any peer
        // port. The peer > 0 test skips sockets that are not connected yet.
        if (peer > 0 && (m_port <= 0 || peer == m_port)) {
            // A descriptor of our own to the socket, kept apart from the driver's.
            const int own = fcntl(c.fd, F_DUPFD_CLOEXEC, 0);
            // If duplicating the descriptor fails, nothing is kept, the turn stays held, and the
            // next find() tries again.
            if (own < 0)
                break;
            m_found.m_fd = std::make_shared<ServerSocket::Fd>();
            m_found.m_fd->fd = own;
            m_turn = false;
            giveTurnBack();
            break;
        }
    }
#endif
    return m_found;
}

std::function<void()> LoginSocketSearch::handOver() {
    if (m_found.known()) {
        m_found.shut();
        return {};
    }
    if (!m_turn)
        return {};
    m_turn = false;
    // The login may open its socket yet (it may still be resolving the server's name): until it
    // returns, every socket it opens is shut at once, and the turn stays taken.
    struct Pending {
        std::set<quint64> before;
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
    };
    auto pending = std::make_shared<Pending>();
    // The snapshot moves into the thread's own state, so the search object may be destroyed
    // meanwhile. Because m_turn is now false, its destructor leaves the turn alone.
    pending->before = std::move(m_before->inodes);
    std::thread([pending] {
        std::unique_lock<std::mutex> lock(pending->mutex);
        while (!pending->returned) {
            lock.unlock();
#ifndef _WIN32
            // Every new socket is shut, not only ones to the server's port: while the turn is
            // held, any socket that was not in the snapshot is the login's. The scan repeats every
            // 5 ms.
            for (const Candidate& c : tcpSockets())
                if (!pending->before.count(c.inode))
                    shutdown(c.fd, SHUT_RDWR);
#endif
            lock.lock();
            pending->changed.wait_for(lock, std::chrono::milliseconds(5),
                                      [&pending] { return pending->returned; });
        }
        lock.unlock();
        // The turn is freed only after the login has returned, so a socket it opens late cannot be
        // found by the next login's search.
        giveTurnBack();
    }).detach();
    return [pending] {
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->returned = true;
        }
        pending->changed.notify_all();
    };
}
