/*
 * Keeps the routes and finds the one whose prefix covers a request path most closely. Prefixes are
 * accepted only in the form that request normalisation produces, so plain string comparison is
 * enough when matching.
 */
#include "RouteTable.h"

#include "RequestPath.h"

// The prefix must not be empty, because back() is called on it; add guarantees this for stored
// routes.
bool prefixMatches(const std::string &prefix, const std::string &path)
{
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // "/api" must not capture "/apix"; a prefix that ends in '/' is its own boundary.
    return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

bool RouteTable::add(const std::string &prefix, uint16_t port, std::string *error)
{
    std::string normal;
    std::string query;
    if (normaliseRequestTarget(prefix, &normal, &query) != TargetStatus::Ok || !query.empty()
        || normal != prefix) {
        if (error)
            *error = "route prefix must be a normalised path starting with '/': " + prefix;
        return false;
    }
    for (const Route &r : routes) {
        if (r.prefix == prefix) {
            if (error)
                *error = "duplicate route " + prefix;
            return false;
        }
    }
    routes.push_back({prefix, port});
    return true;
}

// The result points into the vector, so a later add can invalidate it.
const RouteTable::Route *RouteTable::match(const std::string &path) const
{
    const Route *best = nullptr;
    for (const Route &r : routes) {
        if (prefixMatches(r.prefix, path) && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    }
    return best;
}
