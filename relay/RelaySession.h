#pragma once

#include "RelayConfig.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AccessLog;

// One client connection: reads its requests one after another and relays each to the port
// its route names, streaming bodies in both directions through one buffer, over an upstream
// connection that is kept for the next request to the same port.
class RelaySession : public std::enable_shared_from_this<RelaySession>
{
public:
    RelaySession(boost::asio::ip::tcp::socket socket, const RelayConfig &config, AccessLog &log,
                 std::function<void()> onEnd);
    ~RelaySession();

    void start();
    // Shutting down: a connection waiting for its next request closes now, one in the middle
    // of an exchange after its response.
    void drain();

private:
    using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;
    using ResponseParser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
    using RequestSerializer = boost::beast::http::serializer<true, boost::beast::http::buffer_body>;
    using ResponseSerializer
        = boost::beast::http::serializer<false, boost::beast::http::buffer_body>;

    void awaitRequest();
    void readRequestHeader();
    void onRequestHeader(boost::beast::error_code ec);
    void connectUpstream(uint16_t port);
    void sendRequestHeader();
    void sendContinue();
    void relayRequestBody();
    void readResponseHeader();
    void onResponseHeader(boost::beast::error_code ec);
    void relayResponseBody();
    void endExchange();

    void upstreamFailed(boost::beast::error_code ec);
    void fail(int status, bool mayKeepConnection);
    void lingerThenClose(uint64_t discarded);
    void closeClient();
    void closeUpstream();
    bool upstreamStillOpen();
    void resetExchange();
    void writeLog();

    const RelayConfig &config;
    AccessLog &log;
    std::function<void()> onEnd;

    boost::beast::tcp_stream client;
    boost::beast::flat_buffer clientBuffer;
    std::string clientAddress;
    std::string clientName;

    boost::beast::tcp_stream upstream;
    boost::beast::flat_buffer upstreamBuffer;
    uint16_t upstreamPort = 0;
    bool upstreamOpen = false;
    bool upstreamReusable = false;

    std::vector<char> chunk;
    std::optional<RequestParser> request;
    std::optional<RequestSerializer> requestOut;
    std::optional<ResponseParser> response;
    std::optional<ResponseSerializer> responseOut;

    // The exchange in progress.
    bool servedOne = false;
    bool waiting = false;
    bool draining = false;
    bool closed = false;
    bool responseStarted = false;
    bool keepAlive = false;
    bool clientKeepAlive = false;
    bool expectContinue = false;
    unsigned clientVersion = 11;
    std::string method;
    std::string target;
    std::string forwardTarget;
    int status = 0;
    uint64_t bytesSent = 0;
    std::chrono::steady_clock::time_point started;
};
