#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The relay's routing table: path prefixes, each leading to a port on 127.0.0.1.
class RouteTable
{
public:
    struct Route
    {
        std::string prefix;
        uint16_t port = 0;
    };

    // False when the prefix is not a normalised absolute path or is already present.
    bool add(const std::string &prefix, uint16_t port, std::string *error = nullptr);

    // The route with the longest prefix that ends on a segment boundary of path, or null.
    // path must already be normalised.
    const Route *match(const std::string &path) const;

    bool empty() const { return routes.empty(); }
    const std::vector<Route> &all() const { return routes; }

private:
    std::vector<Route> routes;
};

// True when prefix covers path: equal, or path goes on past prefix with a new segment.
bool prefixMatches(const std::string &prefix, const std::string &path);
