/*
 * Checks and rewrites the header fields of messages passing through the relay, in both directions.
 * checkFraming must see the fields as they arrived, so it has to run before stripHopByHop, which
 * deletes the very fields it reads; the relay's own fields are added after that. The functions
 * keep no state between calls and work only on the fields handed to them.
 */
#include "RelayHeaders.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <vector>

namespace http = boost::beast::http;

namespace {

// Every value of a field in order. Not equal_range: its iterators walk the list of all
// fields from the first to the last occurrence, other fields in between included.
std::vector<std::string> valuesOf(const http::fields &fields, boost::beast::string_view name)
{
    std::vector<std::string> values;
    for (const auto &f : fields) {
        if (boost::beast::iequals(f.name_string(), name))
            values.emplace_back(f.value().data(), f.value().size());
    }
    return values;
}

std::string joinedValues(const http::fields &fields, boost::beast::string_view name)
{
    std::string all;
    for (const std::string &v : valuesOf(fields, name)) {
        if (!all.empty())
            all += ", ";
        all += v;
    }
    return all;
}

// set() replaces every field of that name, so the old values are gathered first and several fields
// become one: "a" and "b" with the item "c" give "a, b, c".
void appendToList(http::fields &fields, boost::beast::string_view name, const std::string &item)
{
    std::string value = joinedValues(fields, name);
    if (!value.empty())
        value += ", ";
    value += item;
    fields.set(name, value);
}

} // namespace

Framing checkFraming(const http::fields &fields)
{
    const std::vector<std::string> te = valuesOf(fields, "Transfer-Encoding");
    const std::vector<std::string> cl = valuesOf(fields, "Content-Length");
    if (!te.empty() && !cl.empty())
        return Framing::Conflicting;
    if (te.empty()) {
        // The parser accepts repeated equal lengths; anything else is refused here as well.
        for (const std::string &v : cl) {
            // Catches "5" next to "6" as well as a single "5, 5"; two separate fields of "5" pass.
            if (v != cl.front() || v.find(',') != std::string::npos)
                return Framing::Conflicting;
        }
        return Framing::Ok;
    }
    if (te.size() > 1)
        return Framing::BadCoding;
    std::vector<std::string> codings;
    for (auto token : http::token_list{te.front()})
        codings.emplace_back(token.data(), token.size());
    if (codings.empty())
        return Framing::BadCoding;
    // Looks for chunked anywhere but in last place, so "chunked, gzip" and "chunked, chunked" both
    // end here.
    for (size_t i = 0; i + 1 < codings.size(); ++i) {
        if (boost::beast::iequals(codings[i], "chunked"))
            return Framing::BadCoding;
    }
    // A lone "gzip" is merely unknown, while "gzip, deflate" is a list without the closing chunked
    // that would mark the end of the body.
    if (!boost::beast::iequals(codings.back(), "chunked"))
        return codings.size() == 1 ? Framing::UnknownCoding : Framing::BadCoding;
    // "gzip, chunked" is legal, but the relay decodes the chunks and would lose the gzip.
    return codings.size() == 1 ? Framing::Ok : Framing::UnknownCoding;
}

void stripHopByHop(http::fields &fields)
{
    // The tokens are views into strings that live only as long as the loop, hence the copies.
    std::vector<std::string> named;
    for (const std::string &value : valuesOf(fields, "Connection")) {
        for (auto token : http::token_list{value})
            named.emplace_back(token.data(), token.size());
    }
    for (const std::string &name : named)
        fields.erase(name);

    for (http::field f :
         {http::field::connection, http::field::keep_alive, http::field::te, http::field::trailer,
          http::field::transfer_encoding, http::field::upgrade, http::field::content_length})
        fields.erase(f);

    // Names are collected first and erased afterwards, because erasing a field invalidates the
    // iterator standing on it.
    std::vector<std::string> proxyFields;
    for (const auto &f : fields) {
        const auto name = f.name_string();
        if (name.size() >= 6 && boost::beast::iequals(name.substr(0, 6), "proxy-"))
            proxyFields.emplace_back(name.data(), name.size());
    }
    for (const std::string &name : proxyFields)
        fields.erase(name);
}

void addForwardingFields(http::fields &fields, const std::string &clientAddress, unsigned version)
{
    appendToList(fields, "X-Forwarded-For", clientAddress);
    fields.set("X-Forwarded-Proto", "http");
    const bool v6 = clientAddress.find(':') != std::string::npos;
    appendToList(fields, "Forwarded",
                 (v6 ? "for=\"[" + clientAddress + "]\"" : "for=" + clientAddress) + ";proto=http");
    addVia(fields, version);
}

void addVia(http::fields &fields, unsigned version)
{
    // The version is 10 * major + minor, so 11 is written as 1.1.
    appendToList(fields, "Via",
                 std::to_string(version / 10) + "." + std::to_string(version % 10)
                     + " zerlin-relay");
}
