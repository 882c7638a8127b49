#pragma once
// The TCP socket a login opens to the server, known exactly, so that the program can cut that
// connection (and no other) when the server does not answer, ask when it last heard from the
// server, and tell a connection the server closed or reset from one the driver gave up. The driver
// does not hand out its socket: a login looks for the one socket that appears in the process while
// it logs in. One login at a time looks (the process-wide turn, held only until the socket has
// appeared, normally a few milliseconds), so that two logins made at once never take each other's
// socket.
//
// On systems without these calls (Windows) no socket is found; the cuts then do nothing.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

// The connection's socket, held through a descriptor of the program's own (a duplicate of the
// driver's), so that it stays the same socket whatever the driver does with its descriptor.
// Copies share the descriptor; the last one closes it.
class ServerSocket {
public:
    ServerSocket() = default;

    bool known() const { return m_fd != nullptr; }
    // Shuts the connection down both ways: every wait of the driver on it ends at once.
    void shut() const;
    // Milliseconds since data last came from the server, or -1 when it cannot be told.
    qint64 silentMs() const;

    // How the connection stands now: open, closed by the server (it sent its end), reset (a
    // reset came, or the connection was shut here), or not known.
    enum class State { Open, ClosedByServer, Reset, Unknown };
    State state() const;

private:
    friend class LoginSocketSearch;
    struct Fd;
    std::shared_ptr<Fd> m_fd;
};

// Finding the socket of one login. Construct it right before the login starts, call find()
// while the login runs until it gives a socket, and let it go when the login ended or was
// given up. Should the login be given up before its socket appeared, handOver() keeps the turn
// for the login until it returns (call the function it gives then), so that its late socket is
// never taken for another login's.
class LoginSocketSearch {
public:
    // Waits for the turn until `until` or until stopped() says so; ready() tells whether it got
    // it.
    LoginSocketSearch(int port, std::chrono::steady_clock::time_point until,
                      const std::function<bool()>& stopped);
    ~LoginSocketSearch(); // gives the turn back unless handed over
    LoginSocketSearch(const LoginSocketSearch&) = delete;
    LoginSocketSearch& operator=(const LoginSocketSearch&) = delete;

    bool ready() const { return m_turn; }
    // Looks for the login's socket; once found it is kept and the turn given back.
    ServerSocket find();
    ServerSocket found() const { return m_found; }
    // The login is given up: every socket it opens is shut, now and (should it not have opened
    // one yet) until it returns; while the turn is held they are all its own. Returns the
    // function to call when the login has returned (it then gives the turn back); empty when
    // there is nothing to wait for.
    std::function<void()> handOver();

private:
    int m_port;
    bool m_turn = false;
    ServerSocket m_found;
    struct Before;
    std::unique_ptr<Before> m_before;
};
