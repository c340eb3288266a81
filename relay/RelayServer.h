#pragma once

#include "RelayConfig.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <string>
#include <vector>

class AccessLog;
class RelaySession;

// The listening socket and the connections it accepted: holds back accepting while
// max_connections are open (further clients wait in the listen queue) and drains on stop.
class RelayServer : public std::enable_shared_from_this<RelayServer>
{
public:
    RelayServer(boost::asio::io_context &io, const RelayConfig &config, AccessLog &log);

    bool listen(std::string *error);
    boost::asio::ip::tcp::endpoint localEndpoint() const;
    void start();
    // Stops accepting and lets the exchanges in flight finish; the event loop ends when the
    // last connection closes or after shutdown_timeout_ms.
    void stop();

private:
    void accept();
    void sessionEnded();

    boost::asio::io_context &io;
    const RelayConfig &config;
    AccessLog &log;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer timer;
    std::vector<std::weak_ptr<RelaySession>> sessions;
    int active = 0;
    bool accepting = false;
    bool stopping = false;
};
