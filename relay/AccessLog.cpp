/*
 * Writes one line per request with UTC time, client, quoted method and target, status, byte count
 * and duration. The line is built by a free function that takes the time as an argument; write
 * supplies the current time and picks the output. An empty path, or a file that could not be
 * opened, sends lines to standard output.
 */
#include "AccessLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

std::string escaped(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // A space becomes \x20 and a newline \x0A, so neither can split a field or the line. The
        // unsigned type keeps bytes from 0x80 up positive, so they print as two digits.
        if (c < 0x21 || c > 0x7e || c == '"' || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string accessLogLine(std::chrono::system_clock::time_point when, const std::string &client,
                          const std::string &method, const std::string &target, int status,
                          uint64_t bytes, std::chrono::steady_clock::duration took)
{
    using namespace std::chrono;
    const time_t seconds = system_clock::to_time_t(when);
    const long ms
        = static_cast<long>(duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000);
    struct tm utc;
    // Fills the local struct, where gmtime would share a static one between threads.
    gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char tail[96];
    // Microseconds divided by 1000.0 keep three decimals: 1500 prints as 1.500ms.
    std::snprintf(tail, sizeof tail, "\" %d %llu %.3fms", status,
                  static_cast<unsigned long long>(bytes),
                  duration_cast<microseconds>(took).count() / 1000.0);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03ldZ ", ms);
    return std::string(stamp) + millis + client + " \"" + escaped(method) + " " + escaped(target)
           + tail;
}

AccessLog::~AccessLog()
{
    // Standard output belongs to the process and stays open.
    if (file && file != stdout)
        std::fclose(file);
}

bool AccessLog::open(const std::string &path, std::string *error)
{
    if (path.empty()) {
        file = stdout;
        return true;
    }
    // Append mode keeps the lines of earlier runs.
    file = std::fopen(path.c_str(), "a");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void AccessLog::write(const std::string &client, const std::string &method,
                      const std::string &target, int status, uint64_t bytes,
                      std::chrono::steady_clock::duration took)
{
    FILE *out = file ? file : stdout;
    const std::string line = accessLogLine(std::chrono::system_clock::now(), client, method, target,
                                           status, bytes, took);
    std::fprintf(out, "%s\n", line.c_str());
    // Flushed per line, so each entry shows up at once and does not wait in the buffer.
    std::fflush(out);
}
