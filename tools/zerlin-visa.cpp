// zerlin-visa: looks at the meter link through the same VISA layer the program uses.
//   zerlin-visa [--timeout MS] list [EXPR]
//   zerlin-visa [--timeout MS] query RESOURCE COMMAND...

#include "VisaBackend.h"
#include "visa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// No meter reply comes near this; longer ones are a peer gone wrong.
constexpr size_t maxReplyBytes = 1 << 20;

void usage(FILE *out)
{
    std::fprintf(out,
                 "Usage: zerlin-visa [--timeout MS] list [EXPR]\n"
                 "       zerlin-visa [--timeout MS] query RESOURCE COMMAND...\n"
                 "\n"
                 "list   prints the VISA resources that match EXPR (default \"?*INSTR\").\n"
                 "query  opens RESOURCE, writes each COMMAND with a line feed and, for a\n"
                 "       query (a command with '?'), prints the reply.\n"
                 "--timeout MS  open and I/O time-out in milliseconds (default 5000).\n"
                 "\n"
                 "Resources: TCPIP0::<host>::INSTR (VXI-11), TCPIP0::<host>::<port>::SOCKET,\n"
                 "ASRL<n>::INSTR (/dev/ttyS<n-1>), ASRL<device path>::INSTR,\n"
                 "USB0::<vid>::<pid>::<serial>::INSTR (usbtmc).\n"
                 "Exit status: 0 on success, 1 on a VISA failure, 2 on a usage error.\n");
}

// Shows the status both as a name and as a number, and returns 1 so that a caller can hand the
// result straight on as the program's exit status.
int fail(const char *what, ViStatus status)
{
    std::fprintf(stderr, "zerlin-visa: %s failed: %s (%d)\n", what,
                 zvisa::statusName(status).c_str(), int(status));
    return 1;
}

// Prints one matching resource per line and returns the exit status. Finding nothing prints
// nothing and still gives 0, so a script has to look at the output to tell whether a meter is
// there.
int list(const char *expr)
{
    ViSession rm = 0;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return fail("viOpenDefaultRM", status);
    ViFindList findList = 0;
    ViUInt32 count = 0;
    ViChar desc[VI_FIND_BUFLEN] = {};
    status = viFindRsrc(rm, expr, &findList, &count, desc);
    if (status == VI_ERROR_RSRC_NFOUND) {
        viClose(rm);
        return 0; // nothing attached is not an error
    }
    if (status < VI_SUCCESS) {
        viClose(rm);
        return fail("viFindRsrc", status);
    }
    // viFindRsrc has already put the first match into desc, so viFindNext is called from the
    // second round on: a count of 3 prints desc once and then fetches twice. A failing viFindNext
    // ends the listing early without changing the exit status.
    for (ViUInt32 i = 0; i < count; ++i) {
        if (i > 0 && viFindNext(findList, desc) < VI_SUCCESS)
            break;
        std::printf("%s\n", desc);
    }
    viClose(rm);
    return 0;
}

// Sends the commands in order over one session and stops at the first failure, so later commands
// are not sent, while replies already printed stay printed. Failures inside the loop set rc and
// break instead of returning, which lets both sessions be closed at the end.
int query(const char *resource, const std::vector<std::string> &commands, ViUInt32 timeoutMs)
{
    ViSession rm = 0;
    ViStatus status = viOpenDefaultRM(&rm);
    if (status < VI_SUCCESS)
        return fail("viOpenDefaultRM", status);
    ViSession vi = 0;
    status = viOpen(rm, resource, VI_NULL, timeoutMs, &vi);
    if (status < VI_SUCCESS) {
        viClose(rm);
        return fail("viOpen", status);
    }
    // The argument of viOpen covers the opening; the reads and writes below take their time-out
    // from this attribute.
    viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
    int rc = 0;
    for (const std::string &command : commands) {
        // Works on a copy and adds a line feed only where none is present: "*IDN?" goes out as 6
        // bytes, and a command that already ends in one is not given a second. An empty command
        // becomes a lone line feed.
        std::string line = command;
        if (line.empty() || line.back() != '\n')
            line += '\n';
        ViUInt32 written = 0;
        status = viWrite(vi, reinterpret_cast<ViConstBuf>(line.data()), ViUInt32(line.size()),
                         &written);
        if (status < VI_SUCCESS) {
            rc = fail("viWrite", status);
            break;
        }
        // Only queries get a reply; waiting for one after a setter would just time out.
        if (command.find('?') == std::string::npos)
            continue;
        std::string reply;
        bool tooLong = false;
        // VI_SUCCESS_MAX_CNT means that the buffer filled before the message ended, so reading
        // goes on; another status ends the loop. A reply of 10000 bytes arrives as 4096, 4096 and
        // 1808. The bytes are appended before the status is looked at, because the last read
        // carries data too.
        for (;;) {
            ViByte buf[4096];
            ViUInt32 got = 0;
            status = viRead(vi, buf, sizeof buf, &got);
            reply.append(reinterpret_cast<const char *>(buf), got);
            if (status != VI_SUCCESS_MAX_CNT)
                break;
            // A peer that sends without ever ending its message must not keep us for ever.
            if (reply.size() >= maxReplyBytes) {
                // The limit is 256 full buffers of 4096 bytes. The flag is needed because the
                // status at this point is still a success code and would pass the check below.
                tooLong = true;
                break;
            }
        }
        if (tooLong) {
            std::fprintf(stderr, "zerlin-visa: viRead failed: reply longer than %zu bytes\n",
                         maxReplyBytes);
            rc = 1;
            break;
        }
        // What arrived before a failed read is dropped, so standard output holds complete replies
        // only.
        if (status < VI_SUCCESS) {
            rc = fail("viRead", status);
            break;
        }
        // Strips all trailing line ends so that exactly one can be added back: "1.5\r\n" is
        // printed as "1.5\n".
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
            reply.pop_back();
        // The bytes as the meter sent them, NULs included.
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        std::fputc('\n', stdout);
        // Flushing after each reply shows it before the next command starts to wait, even when the
        // output goes to a pipe.
        std::fflush(stdout);
    }
    viClose(vi);
    viClose(rm);
    return rc;
}

} // namespace

// Options are taken out wherever they stand and the rest is collected in args, so --timeout may
// also follow the subcommand. A command for the meter that is spelled like an option is therefore
// taken as that option.
int main(int argc, char **argv)
{
    ViUInt32 timeoutMs = 5000;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(a, "--timeout") == 0 || std::strncmp(a, "--timeout=", 10) == 0) {
            // "--timeout" has 9 characters, so a[9] is either '=' or the terminating NUL. In the
            // second case the next argument is consumed as the value, and a missing one gives a
            // null pointer.
            const char *value = a[9] == '=' ? a + 10 : (i + 1 < argc ? argv[++i] : nullptr);
            char *end = nullptr;
            const unsigned long ms = value ? std::strtoul(value, &end, 10) : 0;
            // The null test has to come first, since end is still null when there was no value.
            // "12x" fails because end stops at the x, and "-5" because strtoul wraps it to a huge
            // number; the accepted range is 1 to 3600000.
            if (!value || *value == '\0' || *end != '\0' || ms == 0 || ms > 3600000) {
                std::fprintf(stderr, "zerlin-visa: --timeout needs a number of milliseconds\n");
                return 2;
            }
            timeoutMs = ViUInt32(ms);
            continue;
        }
        args.push_back(a);
    }
    if (args.empty()) {
        usage(stderr);
        return 2;
    }
    if (args[0] == "list" && args.size() <= 2)
        return list(args.size() == 2 ? args[1].c_str() : "?*INSTR");
    if (args[0] == "query" && args.size() >= 3)
        return query(args[1].c_str(), std::vector<std::string>(args.begin() + 2, args.end()),
                     timeoutMs);
    usage(stderr);
    return 2;
}
