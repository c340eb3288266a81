#pragma once

#include <boost/beast/http/fields.hpp>

#include <string>

// How a message's own framing header fields read, before the relay replaces them.
enum class Framing {
    Ok,
    Conflicting,  // Content-Length together with Transfer-Encoding, or unequal lengths
    BadCoding,    // chunked present but not the final coding, or Transfer-Encoding twice
    UnknownCoding // a transfer coding other than chunked
};

// Checks Content-Length and Transfer-Encoding the way a relay must before it trusts them
// with the next message's boundary; the parser alone lets "Transfer-Encoding: gzip" pass
// next to a Content-Length.
Framing checkFraming(const boost::beast::http::fields &fields);

// Removes the fields that belong to one connection: Connection and those it names,
// Keep-Alive, Proxy-*, TE, Trailer, Transfer-Encoding, Upgrade. Content-Length goes too,
// whatever Connection says about it: the caller sets the framing from what the parser read.
void stripHopByHop(boost::beast::http::fields &fields);

// Adds X-Forwarded-For, X-Forwarded-Proto, Forwarded and Via for a request received from
// clientAddress with protocol version (10 or 11).
void addForwardingFields(boost::beast::http::fields &fields, const std::string &clientAddress,
                         unsigned version);

// Appends this relay to the Via field of a message received with the given version.
void addVia(boost::beast::http::fields &fields, unsigned version);
