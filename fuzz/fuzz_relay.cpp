// The relay's reading of a request: Beast's parser over the bytes (fed in pieces whose size
// the first byte picks), then the relay's framing check, hop-by-hop removal, target
// normalisation and routing, with the properties the relay's safety rests on.
#include "FuzzCheck.h"

#include "RelayHeaders.h"
#include "RequestPath.h"
#include "RouteTable.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <string>

namespace http = boost::beast::http;

namespace {

const RouteTable &routes()
{
    static const RouteTable table = [] {
        RouteTable t;
        t.add("/", 8000);
        t.add("/api", 8001);
        t.add("/api/v2", 8002);
        t.add("/static/", 8003);
        return t;
    }();
    return table;
}

void checkPath(const std::string &target)
{
    std::string path;
    std::string query;
    if (normaliseRequestTarget(target, &path, &query) != TargetStatus::Ok)
        return;
    FUZZ_CHECK(!path.empty() && path.front() == '/');
    // Nothing the upstream could read as a different path: no dot segment, no encoded
    // separator, and normalising again changes nothing.
    const std::string framed = path + "/";
    FUZZ_CHECK(framed.find("/./") == std::string::npos);
    FUZZ_CHECK(framed.find("/../") == std::string::npos);
    for (const char *bad : {"%2F", "%2f", "%5C", "%5c", "%00", "\\"})
        FUZZ_CHECK(path.find(bad) == std::string::npos);
    std::string again;
    std::string againQuery;
    FUZZ_CHECK(normaliseRequestTarget(path, &again, &againQuery) == TargetStatus::Ok);
    FUZZ_CHECK(again == path && againQuery.empty());

    // The route is the longest prefix on a segment boundary, as a plain scan finds it.
    const RouteTable::Route *route = routes().match(path);
    const RouteTable::Route *longest = nullptr;
    for (const RouteTable::Route &r : routes().all()) {
        const bool covers = path.compare(0, r.prefix.size(), r.prefix) == 0
                            && (path.size() == r.prefix.size() || r.prefix.back() == '/'
                                || path[r.prefix.size()] == '/');
        if (covers && (!longest || r.prefix.size() > longest->prefix.size()))
            longest = &r;
    }
    FUZZ_CHECK(route == longest);
    FUZZ_CHECK(route); // "/" covers every path
}

void checkFields(const http::request_parser<http::empty_body> &parser)
{
    http::fields fields = parser.get().base();
    const Framing framing = checkFraming(fields);
    // What the relay forwards as one message must be one message to the parser too.
    if (framing == Framing::Ok && parser.chunked())
        FUZZ_CHECK(!parser.content_length());

    std::vector<std::string> named;
    for (const auto &f : fields) {
        if (f.name() == http::field::connection) {
            for (auto token : http::token_list{f.value()})
                named.emplace_back(token.data(), token.size());
        }
    }
    stripHopByHop(fields);
    for (const auto &f : fields) {
        const auto name = f.name_string();
        for (const char *hop : {"connection", "keep-alive", "te", "trailer", "transfer-encoding",
                                "upgrade", "content-length"})
            FUZZ_CHECK(!boost::beast::iequals(name, hop));
        FUZZ_CHECK(!(name.size() >= 6 && boost::beast::iequals(name.substr(0, 6), "proxy-")));
        for (const std::string &n : named)
            FUZZ_CHECK(!boost::beast::iequals(name, n));
    }
    addForwardingFields(fields, "127.0.0.1", parser.get().version());
    FUZZ_CHECK(fields.count("Via") == 1 && fields.count("X-Forwarded-For") == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const size_t piece = 1 + in.byte() % 64;
    size_t left = 0;
    const char *bytes = in.rest(&left);

    http::request_parser<http::empty_body> parser;
    parser.header_limit(16384);
    parser.eager(false);
    std::string pending;
    boost::beast::error_code ec;
    size_t fed = 0;
    while (!parser.is_header_done() && !ec) {
        if (fed < left) {
            const size_t n = std::min(piece, left - fed);
            pending.append(bytes + fed, n);
            fed += n;
        } else if (pending.empty()) {
            break;
        }
        const size_t used = parser.put(boost::asio::buffer(pending), ec);
        if (ec == http::error::need_more) {
            ec = {};
            if (fed >= left)
                break;
        }
        pending.erase(0, used);
    }
    checkPath(std::string(bytes, left)); // the raw bytes as a target, too
    if (ec || !parser.is_header_done())
        return 0;
    checkPath(std::string(parser.get().target()));
    checkFields(parser);
    return 0;
}
