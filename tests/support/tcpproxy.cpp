/*
 * Relays loopback TCP connections to a target port on one background thread, while the test's
 * thread steers it through atomic flags. The constructor listens on a free port and starts run().
 * Each setter writes a flag and pokes a self-pipe, so the poll loop wakes at once instead of at
 * its 200 ms timeout. run() pairs each accepted client with a new connection to the target and
 * copies bytes both ways. It also applies an armed fate to the next request any pair sends.
 */
#include "tcpproxy.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Loops over partial sends and EINTR, and returns false on an error or a zero-byte send.
// MSG_NOSIGNAL makes a closed peer an error rather than a SIGPIPE that ends the process.
bool writeAll(int fd, const char *p, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
    }
    return true;
}

// Returns -1 when the connect fails, as it does when nothing listens on the port.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

struct TcpProxy::State {
    struct Pair {
        int client = -1, server = -1;
        Next pending = Next::Relay; // the armed fate of the request under way
    };

    quint16 target = 0;
    quint16 port = 0;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    // One arm covers one request: the first pair to take it resets this to Relay.
    std::atomic<int> armed{int(Next::Relay)};
    std::atomic<bool> cut{false}, silent{false}, refusing{false}, stop{false}, cutEvery{false};
    std::vector<Pair> pairs;
    std::thread thread;

    // Setting the fds to -1 marks the pair for removal after the pass and makes a second call do
    // nothing.
    static void closePair(Pair &p)
    {
        for (int fd : {p.client, p.server}) {
            if (fd >= 0) {
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            }
        }
        p.client = p.server = -1;
    }

    void poke()
    {
        const char c = 1;
        (void)!::write(wake[1], &c, 1);
    }

    void run()
    {
        char buf[65536];
        while (!stop) {
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
            // While silent, the pairs' sockets are left out of the poll, so their bytes wait
            // unread and the connections stay open; new clients are still accepted.
            const bool quiet = silent;
            if (!quiet) {
                for (const Pair &p : pairs) {
                    fds.push_back({p.client, POLLIN, 0});
                    fds.push_back({p.server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), 200) <= 0)
                continue;
            if (fds[0].revents)
                (void)!::read(wake[0], buf, sizeof buf);
            // The flag is cleared only after every pair is closed, which is what cutAll() waits
            // for.
            if (cutEvery.exchange(false)) {
                for (Pair &p : pairs)
                    closePair(p);
                pairs.clear();
                cut = true;
                continue;
            }
            if (fds[1].revents & POLLIN) {
                const int c = ::accept(listenFd, nullptr, nullptr);
                if (c >= 0) {
                    const int s = refusing ? -1 : connectTo(target);
                    if (s < 0) {
                        ::close(c);
                    } else {
                        const int one = 1;
                        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        pairs.push_back({c, s, Next::Relay});
                    }
                }
            }
            if (quiet)
                continue;
            for (size_t i = 0; i < pairs.size(); ++i) {
                Pair &p = pairs[i];
                const short fromClient = fds[2 + 2 * i].revents;
                const short fromServer = fds[3 + 2 * i].revents;
                if (fromClient && p.client >= 0) {
                    const ssize_t n = ::recv(p.client, buf, sizeof buf, 0);
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    // Only a pair with nothing pending takes the armed fate; after
                    // arm(CutTheAnswer) the request is still relayed and the fate waits for the
                    // answer.
                    if (p.pending == Next::Relay) {
                        const Next a = Next(armed.exchange(int(Next::Relay)));
                        if (a == Next::DropAndCut) {
                            closePair(p);
                            cut = true;
                            continue;
                        }
                        p.pending = a;
                    }
                    if (!writeAll(p.server, buf, n))
                        closePair(p);
                }
                if (fromServer && p.server >= 0) {
                    const ssize_t n = ::recv(p.server, buf, sizeof buf, 0);
                    if (n <= 0) {
                        closePair(p);
                        continue;
                    }
                    // CutInsideAnswer passes half of the first read, from 1 to 12 bytes: 100 bytes
                    // read give 12, 10 give 5, and 1 gives 1.
                    if (p.pending == Next::CutTheAnswer || p.pending == Next::CutInsideAnswer) {
                        if (p.pending == Next::CutInsideAnswer)
                            writeAll(p.client, buf, qMax<ssize_t>(1, qMin<ssize_t>(n / 2, 12)));
                        closePair(p);
                        cut = true;
                        continue;
                    }
                    if (!writeAll(p.client, buf, n))
                        closePair(p);
                }
            }
            // Removal waits until after the loop so the pairs keep their places in fds meanwhile.
            std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
        }
        for (Pair &p : pairs)
            closePair(p);
    }
};

// The zeroed port asks the system for a free one, which getsockname reads back for port().
TcpProxy::TcpProxy(quint16 targetPort) : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    s.target = targetPort;
    s.listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(s.listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(s.listenFd, 16) != 0 ||
        ::getsockname(s.listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0 || ::pipe(s.wake) != 0)
        throw std::runtime_error("the test proxy cannot listen");
    s.port = ntohs(a.sin_port);
    s.thread = std::thread([&s] { s.run(); });
}

TcpProxy::~TcpProxy()
{
    State &s = *m_state;
    // The thread is joined before the closes, since run() polls those fds until it returns.
    s.stop = true;
    s.poke();
    s.thread.join();
    ::close(s.listenFd);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
}

quint16 TcpProxy::port() const
{
    return m_state->port;
}

void TcpProxy::arm(Next what)
{
    // Cleared first so that cut() reports only a cut this arm causes.
    m_state->cut = false;
    m_state->armed = int(what);
    m_state->poke();
}

bool TcpProxy::cut() const
{
    return m_state->cut;
}

void TcpProxy::setSilent(bool silent)
{
    m_state->silent = silent;
    m_state->poke();
}

void TcpProxy::cutAll()
{
    m_state->cut = false;
    m_state->cutEvery = true;
    m_state->poke();
    // Done when this returns: the relay's thread closes them.
    while (m_state->cutEvery)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TcpProxy::setRefusing(bool refusing)
{
    m_state->refusing = refusing;
    m_state->poke();
}
