#pragma once

#include <string>
#include <string_view>

// Why a request target was refused, or Ok.
enum class TargetStatus {
    Ok,
    NotOriginForm,    // neither "/..." nor "http://authority/..."
    BadPercent,       // '%' not followed by two hex digits
    EncodedSeparator, // %2F, %5C or %00: the upstream could read a different path
    AboveRoot,        // "/.." climbs above the root
    BadCharacter      // a control character, space, backslash or '#'
};

// Splits a request target into a normalised path and its query (without '?'). The path has
// its dot segments resolved, percent-encoded unreserved characters decoded (so "%2e%2e" is
// ".." and is resolved too) and every other escape in upper case. Routing and forwarding both
// use the normalised path, so a route sees exactly what the upstream gets.
TargetStatus normaliseRequestTarget(std::string_view target, std::string *path, std::string *query);

const char *targetStatusText(TargetStatus status);
