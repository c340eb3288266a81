#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// One line per request, on standard output or appended to a file.
class AccessLog
{
public:
    AccessLog() = default;
    ~AccessLog();
    AccessLog(const AccessLog &) = delete;
    AccessLog &operator=(const AccessLog &) = delete;

    // An empty path keeps standard output. False (with errno's text) when the file won't open.
    bool open(const std::string &path, std::string *error);

    // status 0: the exchange ended without a response (client or upstream gone).
    void write(const std::string &client, const std::string &method, const std::string &target,
               int status, uint64_t bytes, std::chrono::steady_clock::duration took);

private:
    FILE *file = nullptr;
};

// The line as written, without its end: "TIME CLIENT "METHOD TARGET" STATUS BYTES DURATIONms".
// Bytes outside printable ASCII in method and target are written as \xHH, so that a request
// cannot forge log lines.
std::string accessLogLine(std::chrono::system_clock::time_point when, const std::string &client,
                          const std::string &method, const std::string &target, int status,
                          uint64_t bytes, std::chrono::steady_clock::duration took);
