/*
 * Turns the raw target of an HTTP request into a canonical path and a separate query, or into a
 * status that says why it was refused. The path is checked and unescaped in one pass, and its dot
 * segments are resolved in a second pass over the decoded text. That order matters, because
 * "%2e%2e" becomes ".." only after the first pass. The path is written at the very end, so on a
 * refusal it stays empty, while the query may already be filled.
 */
#include "RequestPath.h"

#include <vector>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
           || c == '.' || c == '_' || c == '~';
}

// Covers the control characters and space through the 0x20 bound. Bytes from 0x80 up are not
// refused and pass through as they are.
bool isBadRaw(unsigned char c)
{
    return c <= 0x20 || c == 0x7f || c == '\\' || c == '#';
}

} // namespace

// For example "/a/./b/%2E%2E/c%3a?x=1" gives the path "/a/c%3A" and the query "x=1".
TargetStatus normaliseRequestTarget(std::string_view target, std::string *path, std::string *query)
{
    path->clear();
    query->clear();

    // Absolute form, which a server must accept: the authority is the Host header's business.
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (target.size() >= scheme.size()) {
            bool same = true;
            for (size_t i = 0; i < scheme.size() && same; ++i)
                same = (target[i] | 0x20) == scheme[i];
            if (same) {
                target.remove_prefix(scheme.size());
                const size_t slash = target.find_first_of("/?");
                if (slash == std::string_view::npos)
                    target = "/";
                else if (target[slash] == '?')
                    return TargetStatus::NotOriginForm;
                else
                    target.remove_prefix(slash);
                break;
            }
        }
    }
    if (target.empty() || target.front() != '/')
        return TargetStatus::NotOriginForm;

    const size_t q = target.find('?');
    std::string_view rawPath = target.substr(0, q);
    if (q != std::string_view::npos) {
        // A backslash is let through here, unlike in the path. Percent escapes in the query are
        // neither checked nor decoded.
        for (unsigned char c : target.substr(q + 1)) {
            if (isBadRaw(c) && c != '\\')
                return TargetStatus::BadCharacter;
        }
        query->assign(target.substr(q + 1));
    }

    // Decode into segments first, so that dot segments are recognised however they were spelt.
    std::string decoded;
    decoded.reserve(rawPath.size());
    for (size_t i = 0; i < rawPath.size(); ++i) {
        const unsigned char c = rawPath[i];
        if (c == '%') {
            if (i + 2 >= rawPath.size())
                return TargetStatus::BadPercent;
            const int hi = hexValue(rawPath[i + 1]);
            const int lo = hexValue(rawPath[i + 2]);
            if (hi < 0 || lo < 0)
                return TargetStatus::BadPercent;
            const unsigned char v = static_cast<unsigned char>(hi * 16 + lo);
            // Decoding these would add a separator or terminator that the sender had hidden, and
            // keeping them would leave the upstream free to decode them itself.
            if (v == '/' || v == '\\' || v == 0)
                return TargetStatus::EncodedSeparator;
            if (isUnreserved(v)) {
                decoded += static_cast<char>(v);
            } else {
                static const char digits[] = "0123456789ABCDEF";
                decoded += '%';
                decoded += digits[v >> 4];
                decoded += digits[v & 15];
            }
            i += 2;
        } else if (isBadRaw(c)) {
            return TargetStatus::BadCharacter;
        } else {
            decoded += static_cast<char>(c);
        }
    }

    // Dot segments resolved over the decoded path; climbing above the root is refused rather
    // than clamped, as nobody sends that but a probe.
    std::vector<std::string_view> segments;
    // The segments are views into decoded, which must therefore stay unchanged until the path has
    // been built.
    std::string_view rest(decoded);
    rest.remove_prefix(1);
    bool endsInDirectory = false;
    // Empty segments are kept, so "/a//b" stays as it is and "/a/" keeps its final slash through
    // an empty last segment. A final dot segment leaves no such entry, hence endsInDirectory:
    // "/a/b/.." becomes "/a/".
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (seg == ".") {
            endsInDirectory = last;
        } else if (seg == "..") {
            if (segments.empty())
                return TargetStatus::AboveRoot;
            segments.pop_back();
            endsInDirectory = last;
        } else {
            segments.push_back(seg);
            endsInDirectory = false;
        }
        if (last)
            break;
        rest.remove_prefix(slash + 1);
    }
    for (std::string_view seg : segments) {
        *path += '/';
        path->append(seg);
    }
    if (path->empty() || endsInDirectory)
        *path += '/';
    return TargetStatus::Ok;
}

const char *targetStatusText(TargetStatus status)
{
    switch (status) {
    case TargetStatus::Ok:
        return "ok";
    case TargetStatus::NotOriginForm:
        return "request target is not a path";
    case TargetStatus::BadPercent:
        return "bad percent escape in path";
    case TargetStatus::EncodedSeparator:
        return "encoded slash, backslash or NUL in path";
    case TargetStatus::AboveRoot:
        return "path climbs above the root";
    case TargetStatus::BadCharacter:
        return "forbidden character in request target";
    }
    return "bad request target";
}
