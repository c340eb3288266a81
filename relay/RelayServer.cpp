/*
 * Accepts connections and starts a RelaySession for each, with at most one accept pending at a
 * time. Sessions are kept alive by their own handlers; the server holds weak pointers for stop()
 * and a count that sessionEnded() lowers when a session is destroyed. listen() has to succeed
 * before start(), and a shared_ptr must already own the server, since accept() uses
 * shared_from_this(). The counters and flags have no lock, so calls must not overlap.
 */
#include "RelayServer.h"

#include "RelaySession.h"

#include <algorithm>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

RelayServer::RelayServer(asio::io_context &io, const RelayConfig &config, AccessLog &log)
    : io(io)
    , config(config)
    , log(log)
    , acceptor(io)
    , timer(io)
{
}

bool RelayServer::listen(std::string *error)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(config.listenAddress, ec),
                                 config.listenPort);
    // Each step runs only if those before it succeeded, so ec holds the first error.
    if (!ec)
        acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on " + config.listenAddress + ":"
                 + std::to_string(config.listenPort) + ": " + ec.message();
        return false;
    }
    return true;
}

tcp::endpoint RelayServer::localEndpoint() const
{
    // With port 0 configured, this tells which port the system chose; on error the result is a
    // default endpoint.
    boost::system::error_code ec;
    return acceptor.local_endpoint(ec);
}

void RelayServer::start()
{
    accept();
}

void RelayServer::accept()
{
    // The flag also absorbs a late retry: while the timer below runs, a session that ends may
    // already have started the next accept.
    if (stopping || accepting)
        return;
    if (active >= config.maxConnections)
        return; // sessionEnded() resumes
    accepting = true;
    acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec,
                                                      tcp::socket socket) {
        self->accepting = false;
        if (self->stopping)
            return;
        if (ec) {
            // Out of descriptors and the like: try again shortly rather than spin or give up.
            self->timer.expires_after(std::chrono::milliseconds(100));
            self->timer.async_wait([self](boost::system::error_code waitError) {
                if (!waitError)
                    self->accept();
            });
            return;
        }
        ++self->active;
        // Weak, so a session that outlives the server does not call into it.
        std::weak_ptr<RelayServer> server = self;
        auto session
            = std::make_shared<RelaySession>(std::move(socket), self->config, self->log, [server] {
                  if (auto s = server.lock())
                      s->sessionEnded();
              });
        auto &list = self->sessions;
        // Sweeps out expired entries only now and then: with 40 active sessions, once the list
        // holds more than 80.
        if (list.size() > 64 && list.size() > static_cast<size_t>(self->active) * 2)
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [](const std::weak_ptr<RelaySession> &w) { return w.expired(); }),
                list.end());
        list.push_back(session);
        session->start();
        self->accept();
    });
}

void RelayServer::sessionEnded()
{
    --active;
    if (stopping) {
        if (active == 0)
            io.stop();
        return;
    }
    accept();
}

void RelayServer::stop()
{
    if (stopping)
        return;
    // Set first, so that handlers already queued see it and start no new accept.
    stopping = true;
    boost::system::error_code ec;
    acceptor.close(ec);
    timer.cancel();
    for (const auto &w : sessions) {
        if (auto s = w.lock())
            s->drain();
    }
    if (active == 0) {
        io.stop();
        return;
    }
    // The timer that spaced out accept retries now limits the drain; sessions still open when it
    // fires end with the loop.
    timer.expires_after(std::chrono::milliseconds(config.shutdownTimeoutMs));
    timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
        if (!ec)
            self->io.stop();
    });
}
