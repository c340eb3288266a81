/*
 * Carries one client connection through a series of HTTP exchanges with upstreams on the loopback
 * address. The steps are chained through asynchronous operations: awaitRequest, request header,
 * connectUpstream, request body, response header, response body, endExchange, then awaitRequest
 * again. The handlers hold a shared_ptr to the session, so it lives as long as an operation is
 * pending. The request is sent in full before the response is read, which lets both directions
 * share chunk. fail() answers with an error while no response has started; after that the
 * connection can only be cut.
 */
#include "RelaySession.h"

#include "AccessLog.h"
#include "RelayHeaders.h"
#include "RequestPath.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <limits>

#include <sys/socket.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t chunkSize = 64 * 1024;
// After an error answer the client may still be sending; reading a little of it before the
// close keeps the kernel from resetting the connection over the answer.
constexpr uint64_t lingerBytes = 1 << 20;
constexpr std::chrono::milliseconds lingerTime(2000);

std::chrono::milliseconds ms(int value)
{
    return std::chrono::milliseconds(value);
}

// Errors after which nobody is left to read an answer, a time-out included. Callers close the
// connection on these instead of sending a 4xx.
bool isClientGone(const beast::error_code &ec)
{
    return ec == http::error::end_of_stream || ec == http::error::partial_message
           || ec == asio::error::eof || ec == asio::error::connection_reset
           || ec == asio::error::operation_aborted || ec == beast::error::timeout
           || ec == asio::error::broken_pipe;
}

} // namespace

RelaySession::RelaySession(tcp::socket socket, const RelayConfig &config, AccessLog &log,
                           std::function<void()> onEnd)
    : config(config)
    , log(log)
    , onEnd(std::move(onEnd))
    , client(std::move(socket))
    , upstream(client.get_executor())
{
}

// Runs when the last handler has let go of the session, not at closeClient(); until then
// RelayServer counts the connection as open.
RelaySession::~RelaySession()
{
    if (onEnd)
        onEnd();
}

void RelaySession::start()
{
    beast::error_code ec;
    // Fails when the client has already gone. No operation is pending then, so the session is
    // freed as soon as the server drops its pointer.
    const tcp::endpoint peer = client.socket().remote_endpoint(ec);
    if (ec)
        return closeClient();
    client.socket().set_option(tcp::no_delay(true), ec);
    // clientAddress stays bare because addForwardingFields puts in its own brackets; clientName is
    // the log's form, such as [::1]:5000.
    clientAddress = peer.address().to_string();
    clientName = peer.address().is_v6() ? "[" + clientAddress + "]:" + std::to_string(peer.port())
                                        : clientAddress + ":" + std::to_string(peer.port());
    chunk.resize(chunkSize);
    awaitRequest();
}

void RelaySession::drain()
{
    // An exchange in progress only sees the flag: onResponseHeader announces the close if the
    // header is still to come, and endExchange carries it out.
    draining = true;
    // Bytes of a next request already here are in flight; an empty wait is not.
    if (waiting && clientBuffer.size() == 0)
        closeClient();
}

void RelaySession::resetExchange()
{
    // The serializers refer to the parsers' messages, so they go first.
    requestOut.reset();
    responseOut.reset();
    request.reset();
    response.reset();
    responseStarted = false;
    expectContinue = false;
    status = 0;
    bytesSent = 0;
    // These appear in the log when a request fails before its header has been parsed.
    method = "-";
    target = "-";
}

void RelaySession::awaitRequest()
{
    resetExchange();
    waiting = true;
    if (closed)
        return;
    // clientBuffer outlives the exchange. Bytes in it belong to a request sent ahead, which is
    // read even while draining.
    if (draining && clientBuffer.size() == 0)
        return closeClient();
    // Between requests the idle time-out applies; once a request begins, the header time-out.
    if (!servedOne || clientBuffer.size() > 0)
        return readRequestHeader();
    // An idle connection keeps no body-sized buffers.
    clientBuffer.shrink_to_fit();
    if (upstreamBuffer.size() == 0)
        upstreamBuffer.shrink_to_fit();
    // Only the first bytes are awaited here; readRequestHeader then parses them from clientBuffer
    // under the header time-out.
    client.expires_after(ms(config.idleTimeoutMs));
    client.async_read_some(clientBuffer.prepare(4096),
                           [self = shared_from_this()](beast::error_code ec, size_t n) {
                               if (ec)
                                   return self->closeClient();
                               self->clientBuffer.commit(n);
                               self->readRequestHeader();
                           });
}

void RelaySession::readRequestHeader()
{
    // A parser handles a single message, so each request gets a new one.
    request.emplace();
    request->header_limit(static_cast<uint32_t>(config.maxHeaderBytes));
    // A Content-Length over the limit already fails the header read; a chunked body can only be
    // caught while it is being read.
    request->body_limit(config.maxBodyBytes);
    // One deadline covers the whole header, so a client that sends it byte by byte gains no time.
    client.expires_after(ms(config.headerTimeoutMs));
    http::async_read_header(
        client, clientBuffer, *request,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onRequestHeader(ec); });
}

void RelaySession::onRequestHeader(beast::error_code ec)
{
    // From here drain() must not close the connection, since an exchange is under way.
    waiting = false;
    started = std::chrono::steady_clock::now();
    if (ec) {
        if (ec == http::error::header_limit)
            return fail(431, false);
        if (ec == http::error::body_limit)
            return fail(413, false);
        // Too slow, gone, or shut down: nobody to answer.
        if (isClientGone(ec))
            return closeClient();
        return fail(400, false);
    }
    servedOne = true;
    auto &req = request->get();
    // Copies, because sendRequestHeader rewrites the target in the message while the log shows
    // what the client sent.
    method = std::string(req.method_string());
    target = std::string(req.target());
    clientVersion = req.version();
    // Read now, because stripHopByHop later removes the Connection field this depends on.
    clientKeepAlive = request->keep_alive();

    if (clientVersion != 10 && clientVersion != 11)
        return fail(505, false);
    // Doubtful framing ends the connection, as the start of the next request would be a guess.
    switch (checkFraming(req)) {
    case Framing::Ok:
        break;
    case Framing::UnknownCoding:
        return fail(501, false);
    case Framing::Conflicting:
    case Framing::BadCoding:
        return fail(400, false);
    }
    // A 1.0 message cannot be chunked; whoever sends one is confused about framing.
    if (clientVersion == 10 && req.find(http::field::transfer_encoding) != req.end())
        return fail(400, false);
    // Counted rather than looked up, so that a duplicate shows. A 1.0 request may lack Host, a 1.1
    // request may not, and two are refused in either.
    int hosts = 0;
    for (const auto &f : req)
        hosts += f.name() == http::field::host;
    if (hosts > 1 || (clientVersion == 11 && hosts == 0))
        return fail(400, false);

    std::string path;
    std::string query;
    // The framing has passed its checks by now, so errors from here on may leave the connection
    // open, on the conditions fail() adds.
    if (normaliseRequestTarget(target, &path, &query) != TargetStatus::Ok)
        return fail(400, true);
    const RouteTable::Route *route = config.routes.match(path);
    if (!route)
        return fail(404, true);
    // The upstream gets the same normalised path the route was matched on. A bare '?' survives:
    // with an empty query, the target "/a?" is forwarded as "/a?" and not as "/a".
    forwardTarget
        = query.empty() && target.find('?') == std::string::npos ? path : path + "?" + query;

    const auto expect = req.find(http::field::expect);
    if (expect != req.end()) {
        if (!beast::iequals(expect->value(), "100-continue"))
            return fail(417, true);
        // Only a 1.1 client with body bytes still to come is sent the interim answer. The relay
        // gives it itself in sendContinue, and sendRequestHeader drops the Expect field.
        expectContinue = clientVersion == 11 && !request->is_done();
    }
    connectUpstream(route->port);
}

bool RelaySession::upstreamStillOpen()
{
    // An idle keep-alive connection the upstream has closed reads as end of file at once;
    // anything readable before a request was sent is just as unusable.
    char byte;
    const ssize_t n = ::recv(upstream.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Only "nothing to read yet" means usable: 0 is end of file, 1 is an unexpected byte, and
    // other errors mean a broken socket.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void RelaySession::connectUpstream(uint16_t port)
{
    // upstreamOpen is tested first, so that recv is not called on a closed descriptor.
    if (upstreamOpen && upstreamPort == port && upstreamStillOpen())
        return sendRequestHeader();
    // The session keeps a single upstream connection, so one that leads to another port is given
    // up here.
    closeUpstream();
    upstream.expires_after(ms(config.upstreamTimeoutMs));
    upstream.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), port),
                           [self = shared_from_this(), port](beast::error_code ec) {
                               if (ec)
                                   return self->upstreamFailed(ec);
                               self->upstreamOpen = true;
                               self->upstreamPort = port;
                               beast::error_code ignored;
                               self->upstream.socket().set_option(tcp::no_delay(true), ignored);
                               self->sendRequestHeader();
                           });
}

void RelaySession::sendRequestHeader()
{
    auto &req = request->get();
    const bool chunked = request->chunked();
    const auto length = request->content_length();
    // Stripping has to come before adding; otherwise "Connection: X-Forwarded-For" from a client
    // would delete the address the relay enters.
    stripHopByHop(req);
    req.erase(http::field::expect);
    addForwardingFields(req, clientAddress, clientVersion);
    req.target(forwardTarget);
    // A 1.0 client's request also goes out as 1.1, so the response may be chunked or preceded by
    // 1xx answers; onResponseHeader converts these for the client.
    req.version(11);
    // The framing is what the parser read, never a field the client could have hidden.
    if (chunked)
        req.chunked(true);
    else if (length)
        req.content_length(*length);
    req.body().data = nullptr;
    // No data with more set tells the serializer that body buffers will follow.
    req.body().more = !request->is_done();
    // The serializer refers to req instead of copying it, so the header has to be complete before
    // the first write.
    requestOut.emplace(req);
    // The upstream has seen nothing yet on this path; the header leaves with the first body write.
    if (expectContinue)
        return sendContinue();
    // Body bytes already here leave in one write with the header (a small request's
    // usual case); otherwise the upstream gets the header without waiting for them.
    if (request->is_done() || clientBuffer.size() > 0)
        return relayRequestBody();
    upstream.expires_after(ms(config.upstreamTimeoutMs));
    http::async_write_header(upstream, *requestOut,
                             [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec)
                                     return self->upstreamFailed(ec);
                                 self->relayRequestBody();
                             });
}

void RelaySession::sendContinue()
{
    static const char text[] = "HTTP/1.1 100 Continue\r\n\r\n";
    client.expires_after(ms(config.idleTimeoutMs));
    // sizeof counts the terminating NUL, which must not be sent. The text is static because the
    // write outlives this call.
    asio::async_write(client, asio::buffer(text, sizeof text - 1),
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                          if (ec)
                              return self->closeClient();
                          self->relayRequestBody();
                      });
}

void RelaySession::relayRequestBody()
{
    // Sends n bytes of chunk, and the header as well if it has not left yet. With n = 0 and the
    // request done it writes only what ends the message. The lambda holds a bare this, so a
    // handler that calls it must hold self too.
    auto writeOut = [this](size_t n) {
        auto &body = request->get().body();
        body.data = n ? chunk.data() : nullptr;
        body.size = n;
        body.more = !request->is_done();
        upstream.expires_after(ms(config.upstreamTimeoutMs));
        http::async_write(upstream, *requestOut,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              // need_buffer is no failure here: the serializer has sent what it
                              // was given and asks for more.
                              if (ec == http::error::need_buffer)
                                  ec = {};
                              if (ec)
                                  return self->upstreamFailed(ec);
                              // True only after a write with more = false; until then the next
                              // piece of the body is read.
                              if (self->requestOut->is_done())
                                  return self->readResponseHeader();
                              self->relayRequestBody();
                          });
    };
    if (request->is_done())
        return writeOut(0);

    // The parser reads no more than the buffer's free capacity at a time, and the header
    // left it at a few hundred bytes.
    clientBuffer.reserve(chunkSize);
    auto &body = request->get().body();
    // The parser puts decoded body bytes into chunk and lowers body.size by as many.
    body.data = chunk.data();
    body.size = chunk.size();
    client.expires_after(ms(config.idleTimeoutMs));
    http::async_read_some(client, clientBuffer, *request,
                          [self = shared_from_this(), writeOut](beast::error_code ec, size_t) {
                              if (ec == http::error::need_buffer)
                                  ec = {};
                              if (ec) {
                                  // The upstream has part of a body it will never see the end of.
                                  self->closeUpstream();
                                  if (ec == http::error::body_limit)
                                      return self->fail(413, false);
                                  if (isClientGone(ec)) {
                                      // Logged with status 0, as no answer was sent.
                                      self->writeLog();
                                      return self->closeClient();
                                  }
                                  return self->fail(400, false);
                              }
                              // body.size is now the room left over: with 65536 bytes in chunk and
                              // 61536 left, n is 4000.
                              const size_t n
                                  = self->chunk.size() - self->request->get().body().size;
                              // The read may have brought only chunk framing. There is nothing to
                              // pass on yet, so read again.
                              if (n == 0 && !self->request->is_done())
                                  return self->relayRequestBody();
                              writeOut(n);
                          });
}

void RelaySession::readResponseHeader()
{
    // Also reached after a 1xx answer, whose finished parser cannot take the next header.
    response.emplace();
    // max_header_bytes may be as low as 512; responses are allowed at least 65536 bytes whatever
    // it says.
    response->header_limit(static_cast<uint32_t>(std::max<uint64_t>(config.maxHeaderBytes, 65536)));
    // Not boost::none: this Boost compares a known Content-Length against an empty optional
    // and always finds it over the limit.
    response->body_limit(std::numeric_limits<uint64_t>::max());
    // A HEAD response may state a Content-Length without having a body; without skip the parser
    // would wait for bytes that never come.
    if (request->get().method() == http::verb::head)
        response->skip(true);
    upstream.expires_after(ms(config.upstreamTimeoutMs));
    http::async_read_header(
        upstream, upstreamBuffer, *response,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->onResponseHeader(ec); });
}

void RelaySession::onResponseHeader(beast::error_code ec)
{
    if (ec)
        return upstreamFailed(ec);
    auto &res = response->get();
    const int code = res.result_int();
    if (code >= 100 && code < 200) {
        // Upgrade was not passed on, so a 101 is a broken upstream.
        if (code == 101) {
            closeUpstream();
            return fail(502, false);
        }
        // HTTP/1.0 has no interim responses, so the answer is dropped and the next header read.
        if (clientVersion == 10)
            return readResponseHeader();
        // The message must live until the write ends, so the handler shares ownership of it.
        auto interim = std::make_shared<http::response<http::empty_body>>();
        interim->base() = res.base();
        stripHopByHop(*interim);
        interim->version(11);
        client.expires_after(ms(config.idleTimeoutMs));
        http::async_write(client, *interim,
                          [self = shared_from_this(), interim](beast::error_code ec, size_t) {
                              if (ec)
                                  return self->closeClient();
                              self->readResponseHeader();
                          });
        return;
    }
    // The upstream faces the same check as the client: a body whose end is in doubt could run into
    // the next response on this connection.
    if (checkFraming(res) != Framing::Ok) {
        closeUpstream();
        return fail(502, true);
    }

    const bool isHead = request->get().method() == http::verb::head;
    const auto length = response->content_length();
    const bool noBody = isHead || code == 204 || code == 304;
    // Taken before stripHopByHop removes Connection. need_eof means that the body ends with the
    // connection, which leaves nothing to reuse.
    upstreamReusable = response->keep_alive() && !response->need_eof();
    keepAlive = clientKeepAlive && !draining;
    stripHopByHop(res);
    // Via records the version the upstream spoke, so this must precede res.version(11).
    addVia(res, res.version());
    if (noBody) {
        // HEAD and 304 describe the body they leave out; a 204 has none to describe.
        if (length && code != 204)
            res.content_length(*length);
    } else if (length) {
        res.content_length(*length);
    } else if (clientVersion == 11) {
        // The length is unknown. Chunks let a 1.1 client find the end of the body while its
        // connection stays open, even where the upstream marks that end by closing.
        res.chunked(true);
    } else {
        keepAlive = false; // a 1.0 client learns the end of the body from the close
    }
    res.version(11);
    // A 1.1 connection stays open by default and a 1.0 connection does not, so a 1.0 client has to
    // be told when it may go on.
    if (!keepAlive)
        res.set(http::field::connection, "close");
    else if (clientVersion == 10)
        res.set(http::field::connection, "keep-alive");

    status = code;
    // From here a failure can no longer become an error answer; fail() and upstreamFailed() cut
    // the connection instead.
    responseStarted = true;
    res.body().data = nullptr;
    res.body().more = !response->is_done();
    responseOut.emplace(res);
    // As with requests: one write when body bytes came with the header, and no wait for
    // them when they did not (a streamed response shows its header at once).
    if (response->is_done() || upstreamBuffer.size() > 0)
        return relayResponseBody();
    client.expires_after(ms(config.idleTimeoutMs));
    http::async_write_header(client, *responseOut,
                             [self = shared_from_this()](beast::error_code ec, size_t) {
                                 if (ec) {
                                     self->writeLog();
                                     return self->closeClient();
                                 }
                                 self->relayResponseBody();
                             });
}

void RelaySession::relayResponseBody()
{
    // Counterpart of the lambda in relayRequestBody, with the same rules for n = 0, need_buffer
    // and the lifetime of this.
    auto writeOut = [this](size_t n) {
        auto &body = response->get().body();
        body.data = n ? chunk.data() : nullptr;
        body.size = n;
        body.more = !response->is_done();
        // Counts body bytes as they are handed to the write, without header or chunk framing.
        bytesSent += n;
        client.expires_after(ms(config.idleTimeoutMs));
        http::async_write(client, *responseOut,
                          [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec == http::error::need_buffer)
                                  ec = {};
                              if (ec) {
                                  self->writeLog();
                                  return self->closeClient();
                              }
                              if (self->responseOut->is_done())
                                  return self->endExchange();
                              self->relayResponseBody();
                          });
    };
    // Nothing to read: the header goes out alone and completes the response.
    if (response->is_done())
        return writeOut(0);

    upstreamBuffer.reserve(chunkSize);
    auto &body = response->get().body();
    body.data = chunk.data();
    body.size = chunk.size();
    upstream.expires_after(ms(config.upstreamTimeoutMs));
    http::async_read_some(upstream, upstreamBuffer, *response,
                          [self = shared_from_this(), writeOut](beast::error_code ec, size_t) {
                              if (ec == http::error::need_buffer)
                                  ec = {};
                              if (ec) {
                                  // The status is gone already: the client sees the body cut
                                  // short, without the last chunk, and the connection close.
                                  self->writeLog();
                                  return self->closeClient();
                              }
                              const size_t n
                                  = self->chunk.size() - self->response->get().body().size;
                              // When the end arrives by itself, as a last chunk or the upstream's
                              // close, n is 0 but the response is done, and writeOut(0) finishes
                              // the message.
                              if (n == 0 && !self->response->is_done())
                                  return self->relayResponseBody();
                              writeOut(n);
                          });
}

void RelaySession::endExchange()
{
    writeLog();
    // A reusable connection stays open, and connectUpstream picks it up if the next request goes
    // to the same port.
    if (!upstreamReusable)
        closeUpstream();
    // draining may have been set after the header had promised to keep the connection.
    if (keepAlive && !draining)
        return awaitRequest();
    // The client may have sent more; let it read the response before the close.
    lingerThenClose(0);
}

// The duration counts from the end of the request header, so waiting for the client's request is
// not part of it.
void RelaySession::writeLog()
{
    log.write(clientName, method, target, status, bytesSent,
              std::chrono::steady_clock::now() - started);
}

void RelaySession::upstreamFailed(beast::error_code ec)
{
    closeUpstream();
    if (responseStarted) {
        writeLog();
        return closeClient();
    }
    // 504 stands for an upstream that was too slow, 502 for other failures, a refused connection
    // included.
    fail(ec == beast::error::timeout ? 504 : 502, true);
}

void RelaySession::fail(int code, bool mayKeepConnection)
{
    if (closed)
        return;
    if (responseStarted) {
        writeLog();
        return closeClient();
    }
    // An unread body would be taken for the next request, so the connection only stays
    // when the request ended with its header.
    const bool keep = mayKeepConnection && request && request->is_header_done()
                      && request->is_done() && clientKeepAlive && !draining && !expectContinue
                      && closed == false;
    // Shared with the handler, so that the message outlives the asynchronous write.
    auto res
        = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(code), 11);
    res->set(http::field::content_type, "text/plain");
    res->body() = std::to_string(code) + " "
                  + std::string(http::obsolete_reason(static_cast<http::status>(code))) + "\n";
    // Sets Content-Length from the body: "404 Not Found" and its newline give 14.
    res->prepare_payload();
    res->keep_alive(keep);
    status = code;
    bytesSent = res->body().size();
    if (!request || !request->is_header_done())
        started = std::chrono::steady_clock::now();
    client.expires_after(ms(config.idleTimeoutMs));
    http::async_write(client, *res,
                      [self = shared_from_this(), res, keep](beast::error_code ec, size_t) {
                          // The line is written once the send has ended, whether or not it worked.
                          self->writeLog();
                          if (ec)
                              return self->closeClient();
                          if (keep)
                              return self->awaitRequest();
                          self->lingerThenClose(0);
                      });
}

void RelaySession::lingerThenClose(uint64_t discarded)
{
    if (closed)
        return;
    // Zero marks the first call. It shuts the sending side, which tells the client that the
    // response is over, and sets the one deadline for all the reads that follow.
    if (discarded == 0) {
        beast::error_code ec;
        client.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec)
            return closeClient();
        client.expires_after(lingerTime);
    }
    if (discarded >= lingerBytes)
        return closeClient();
    client.async_read_some(asio::buffer(chunk),
                           [self = shared_from_this(), discarded](beast::error_code ec, size_t n) {
                               if (ec)
                                   return self->closeClient();
                               // Adding 1 for an empty read keeps the count above zero, so the
                               // first-call branch cannot run again.
                               self->lingerThenClose(discarded + n + (n == 0));
                           });
}

void RelaySession::closeClient()
{
    if (closed)
        return;
    // Set before the sockets close: handlers of the aborted operations may call closeClient()
    // again and must find nothing left to do.
    closed = true;
    beast::error_code ec;
    client.socket().shutdown(tcp::socket::shutdown_both, ec);
    client.close();
    closeUpstream();
}

void RelaySession::closeUpstream()
{
    // The socket can be open while upstreamOpen is still false, when a connect has not finished or
    // has failed.
    if (upstreamOpen || upstream.socket().is_open()) {
        beast::error_code ec;
        upstream.socket().shutdown(tcp::socket::shutdown_both, ec);
        upstream.close();
    }
    upstreamOpen = false;
    upstreamReusable = false;
    // Left-over bytes belong to the old connection and must not be parsed as the start of the next
    // response.
    upstreamBuffer.clear();
}
