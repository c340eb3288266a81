/*
 * Starts the relay from its command line and runs it until its event loop has no work left.
 * Configuration, access log and listening socket are set up in that order, and a failure in one
 * ends the program before the next. The exit status is 2 for bad arguments, configuration or log,
 * and 1 when listening fails.
 */
#include "AccessLog.h"
#include "RelayConfig.h"
#include "RelayServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char usage[] = "usage: zerlin-relay --config FILE\n"
                     "Relays HTTP requests by path prefix to services on 127.0.0.1.\n";

} // namespace

int main(int argc, char **argv)
{
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its file name falls through to the unexpected-argument
        // error.
        if ((!std::strcmp(argv[i], "--config") || !std::strcmp(argv[i], "-c")) && i + 1 < argc) {
            configPath = argv[++i];
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zerlin-relay: unexpected argument '%s'\n%s", argv[i], usage);
            return 2;
        }
    }
    if (configPath.empty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    RelayConfig config;
    std::string error;
    if (!readRelayConfig(configPath, &config, &error)) {
        std::fprintf(stderr, "zerlin-relay: %s\n", error.c_str());
        return 2;
    }
    AccessLog log;
    if (!log.open(config.accessLog, &error)) {
        std::fprintf(stderr, "zerlin-relay: access log %s\n", error.c_str());
        return 2;
    }

    // The hint of 1 tells Asio that a single thread will run the loop.
    boost::asio::io_context io(1);
    auto server = std::make_shared<RelayServer>(io, config, log);
    if (!server->listen(&error)) {
        std::fprintf(stderr, "zerlin-relay: %s\n", error.c_str());
        return 1;
    }
    boost::asio::signal_set signals(io, SIGTERM, SIGINT);
    // The handler holds its own reference to the server. An error code here means the wait was
    // cancelled, not that a signal came.
    signals.async_wait([server](const boost::system::error_code &ec, int) {
        if (!ec)
            server->stop();
    });
    server->start();

    const auto endpoint = server->localEndpoint();
    const std::string address = endpoint.address().to_string();
    std::printf(endpoint.address().is_v6() ? "listening on [%s]:%u\n" : "listening on %s:%u\n",
                address.c_str(), static_cast<unsigned>(endpoint.port()));
    // The loop below blocks, and a piped stdout would otherwise hold this line back.
    std::fflush(stdout);

    io.run();
    return 0;
}
