#pragma once

#include "RouteTable.h"

#include <cstdint>
#include <string>

// The relay's settings as read from its INI file; the defaults are those of a missing key.
struct RelayConfig
{
    std::string listenAddress = "127.0.0.1";
    uint16_t listenPort = 8080;
    int headerTimeoutMs = 10000;
    int idleTimeoutMs = 60000;
    int upstreamTimeoutMs = 30000;
    uint64_t maxHeaderBytes = 16384;
    uint64_t maxBodyBytes = 104857600;
    int maxConnections = 256;
    int shutdownTimeoutMs = 5000;
    std::string accessLog; // empty: standard output
    RouteTable routes;
};

// Reads the INI text of a configuration; fileName only names the file in the error, which
// reads "FILE:LINE: what is wrong". False on the first error.
bool parseRelayConfig(const std::string &text, const std::string &fileName, RelayConfig *config,
                      std::string *error);

// parseRelayConfig over the file's content.
bool readRelayConfig(const std::string &path, RelayConfig *config, std::string *error);
