#pragma once
// A TCP relay on loopback between the program and the test server, which a
// test can cut or silence at a chosen moment: the network failures a
// server connection meets (a cut inside an answer, a server that stops
// answering, one that cannot be reached) made to order.
#include <QtGlobal>
#include <memory>

class TcpProxy {
public:
    // Relays to 127.0.0.1:targetPort from a free port of its own.
    explicit TcpProxy(quint16 targetPort = 3050);
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    quint16 port() const;

    // What becomes of the next request the program sends (the bytes it
    // sends after the last answer, on any relayed connection).
    enum class Next {
        Relay,           // relayed as usual
        DropAndCut,      // never reaches the server; both sides closed
        CutTheAnswer,    // reaches the server; its answer is dropped, both closed
        CutInsideAnswer, // reaches the server; the answer is cut after a few bytes
    };
    void arm(Next what);
    // Whether the armed cut has happened.
    bool cut() const;

    // A silent server: nothing more is relayed either way, the connections
    // stay open. Off: relaying goes on.
    void setSilent(bool silent);
    // New connections are closed at once (a server that cannot be reached).
    void setRefusing(bool refusing);
    // Every relayed connection closed now, both ways, as a server that
    // restarts ends them; new ones are relayed as before.
    void cutAll();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
