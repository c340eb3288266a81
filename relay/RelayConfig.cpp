/*
 * Turns INI text into a RelayConfig line by line, stopping at the first error. parseRelayConfig
 * fills a local copy and hands it over only when the whole text has passed, so a failed parse
 * leaves the caller's config as it was. Lines in [relay] go through a table from key to setter,
 * which also holds the allowed ranges; lines in [routes] go to the route table. The helpers return
 * false on bad input and store a value only on success.
 */
#include "RelayConfig.h"

#include <boost/asio/ip/address.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace {

std::string trimmed(const std::string &s)
{
    // The carriage return counts as blank because std::getline splits on \n alone; a file with
    // CRLF line ends would otherwise keep a \r at the end of its values.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Plain decimal only: "1e3", "+5", "0x10" and trailing garbage are typing errors.
bool parseUnsigned(const std::string &s, uint64_t min, uint64_t max, uint64_t *value)
{
    // The largest uint64_t, 18446744073709551615, has 20 digits, so a longer string of digits is
    // either too big or padded with zeros, and both are refused.
    if (s.empty() || s.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests for overflow before multiplying: v * 10 + digit fits exactly when v <= (max -
        // digit) / 10. With v = 1844674407370955161, a 5 still passes and a 6 fails.
        if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (v < min || v > max)
        return false;
    *value = v;
    return true;
}

// "ADDRESS:PORT" with an IPv4 address or a bracketed IPv6 address.
bool parseListen(const std::string &s, std::string *address, uint16_t *port)
{
    std::string host;
    std::string portText;
    if (!s.empty() && s.front() == '[') {
        // For "[::1]:8080" the "]:" sits at index 4, which gives the host "::1" and the port text
        // "8080".
        const size_t close = s.find("]:");
        if (close == std::string::npos)
            return false;
        host = s.substr(1, close - 1);
        portText = s.substr(close + 2);
    } else {
        const size_t colon = s.rfind(':');
        if (colon == std::string::npos)
            return false;
        host = s.substr(0, colon);
        portText = s.substr(colon + 1);
    }
    boost::system::error_code ec;
    const auto addr = boost::asio::ip::make_address(host, ec);
    if (ec || (s.front() == '[') != addr.is_v6())
        return false;
    uint64_t p = 0;
    // Port 0 is accepted here, unlike in a route; on bind it lets the system pick a free port.
    if (!parseUnsigned(portText, 0, 65535, &p))
        return false;
    *address = addr.to_string();
    *port = static_cast<uint16_t>(p);
    return true;
}

// A route's target: a port, or 127.0.0.1:PORT. Nothing but the loopback address is allowed,
// so a configuration cannot turn the relay into an open proxy to other hosts.
bool parseTarget(const std::string &s, uint16_t *port, std::string *why)
{
    std::string portText = s;
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        const std::string host = s.substr(0, colon);
        if (host != "127.0.0.1") {
            *why = "a route leads only to 127.0.0.1, not to " + (host.empty() ? "''" : host);
            return false;
        }
        portText = s.substr(colon + 1);
    }
    uint64_t p = 0;
    if (!parseUnsigned(portText, 1, 65535, &p)) {
        *why = "bad port '" + portText + "' (1 to 65535)";
        return false;
    }
    *port = static_cast<uint16_t>(p);
    return true;
}

} // namespace

bool parseRelayConfig(const std::string &text, const std::string &fileName, RelayConfig *config,
                      std::string *error)
{
    RelayConfig c;
    std::string section;
    std::set<std::string> seenKeys;
    std::set<std::string> seenSections;
    int lineNo = 0;
    // Reads lineNo by reference when called, so the message names the line being parsed. Its
    // constant false lets callers report and leave in one statement.
    auto fail = [&](const std::string &what) {
        *error = fileName + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };

    // Builds the setter for an int field. The inner lambda captures by copy because the parameters
    // are gone once intKey returns. The cast needs each maximum to fit an int; the largest one
    // used is day, 86400000.
    auto intKey = [&](int *target, uint64_t min, uint64_t max) {
        return [=](const std::string &v) {
            uint64_t n = 0;
            if (!parseUnsigned(v, min, max, &n))
                return false;
            *target = static_cast<int>(n);
            return true;
        };
    };
    auto sizeKey = [&](uint64_t *target, uint64_t min, uint64_t max) {
        return [=](const std::string &v) { return parseUnsigned(v, min, max, target); };
    };
    const uint64_t day = 86400000;
    // The setters write straight into c, so the table must not outlive it. The maximum of 1 << 20
    // for max_header_bytes also keeps the uint32_t casts in RelaySession lossless.
    const std::map<std::string, std::function<bool(const std::string &)>> relayKeys = {
        {"listen",
         [&](const std::string &v) { return parseListen(v, &c.listenAddress, &c.listenPort); }},
        {"header_timeout_ms", intKey(&c.headerTimeoutMs, 1, day)},
        {"idle_timeout_ms", intKey(&c.idleTimeoutMs, 1, day)},
        {"upstream_timeout_ms", intKey(&c.upstreamTimeoutMs, 1, day)},
        {"shutdown_timeout_ms", intKey(&c.shutdownTimeoutMs, 0, day)},
        {"max_header_bytes", sizeKey(&c.maxHeaderBytes, 512, 1 << 20)},
        {"max_body_bytes", sizeKey(&c.maxBodyBytes, 0, std::numeric_limits<int64_t>::max())},
        {"max_connections", intKey(&c.maxConnections, 1, 1000000)},
        {"access_log",
         [&](const std::string &v) {
             c.accessLog = v;
             return true;
         }},
    };

    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trimmed(raw);
        // Comments are recognised only at the start of a line: in "access_log = a.log ; x" the
        // value is "a.log ; x".
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A lone "[" fails here too, so the line has at least two characters when the brackets
            // are cut off below.
            if (line.back() != ']')
                return fail("unclosed section header");
            section = trimmed(line.substr(1, line.size() - 2));
            if (section != "relay" && section != "routes")
                return fail("unknown section [" + section + "]");
            if (!seenSections.insert(section).second)
                return fail("section [" + section + "] appears twice");
            continue;
        }
        // Splits at the first '=', so a value may itself contain that character.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected KEY = VALUE");
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key.empty())
            return fail("empty key");
        if (section.empty())
            return fail("'" + key + "' before any section");
        if (section == "relay") {
            const auto it = relayKeys.find(key);
            if (it == relayKeys.end())
                return fail("unknown key '" + key + "' in [relay]");
            if (!seenKeys.insert(key).second)
                return fail("'" + key + "' set twice");
            if (!it->second(value))
                return fail("bad value '" + value + "' for " + key);
        } else {
            uint16_t port = 0;
            std::string why;
            if (!parseTarget(value, &port, &why))
                return fail(why);
            // The key is the route's prefix. Judging it is left to the route table, which gives
            // its reason through why.
            if (!c.routes.add(key, port, &why))
                return fail(why);
        }
    }
    if (c.routes.empty()) {
        lineNo = lineNo > 0 ? lineNo : 1;
        return fail("no routes: add a [routes] section with PREFIX = PORT lines");
    }
    *config = std::move(c);
    return true;
}

bool readRelayConfig(const std::string &path, RelayConfig *config, std::string *error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        *error = path + ": read error";
        return false;
    }
    return parseRelayConfig(text.str(), path, config, error);
}
