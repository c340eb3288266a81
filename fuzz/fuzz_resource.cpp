// The VISA resource-string readers and the resource-expression matcher. The first byte picks
// which: 0 reads the input as a resource string with every backend, 1 matches an expression
// against a name (the two separated by the first NUL byte).
#include "FuzzCheck.h"

#include "VisaBackend.h"

#include <string>

using namespace zvisa;

namespace {

bool startsWithNoCase(const std::string &s, const char *prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::toupper(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

void readResource(const std::string &r)
{
    std::vector<std::string> parts = splitResource(r);
    FUZZ_CHECK(!parts.empty());
    // The parts joined again are the string.
    std::string joined = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        joined += "::" + parts[i];
    FUZZ_CHECK(joined == r);

    InterfaceType type;
    const bool known = interfaceOf(r, &type);
    const std::vector<std::string> tcpip = readTcpipResource(r);
    const std::vector<std::string> asrl = readSerialResource(r);
    const std::vector<std::string> usb = readUsbResource(r);
    // Each backend gets only the strings of its own interface (interfaceOf decides); what it
    // takes from them is well formed.
    if (!known)
        return;
    if (type == InterfaceType::Tcpip && !tcpip.empty()) {
        FUZZ_CHECK(startsWithNoCase(r, "TCPIP"));
        FUZZ_CHECK(tcpip.size() == 3 && !tcpip[0].empty());
        if (tcpip[2] == "SOCKET")
            FUZZ_CHECK(std::stoul(tcpip[1]) >= 1 && std::stoul(tcpip[1]) <= 65535);
    }
    if (type == InterfaceType::Asrl && !asrl.empty()) {
        FUZZ_CHECK(asrl.size() == 1 && !asrl[0].empty() && asrl[0][0] == '/');
    }
    if (type == InterfaceType::Usb && !usb.empty()) {
        FUZZ_CHECK(usb.size() == 4 && std::stoul(usb[0]) <= 0xFFFF && std::stoul(usb[1]) <= 0xFFFF);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const unsigned what = in.byte();
    size_t n = 0;
    const char *rest = in.rest(&n);
    const std::string text(rest, n);
    if (what % 2 == 0) {
        readResource(text);
        return 0;
    }
    const size_t nul = text.find('\0');
    const std::string expr = text.substr(0, nul);
    const std::string name = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    const bool hit = matchExpression(expr, name);
    // "?*" takes every name; a name without special characters matches itself.
    FUZZ_CHECK(matchExpression("?*", name) == !name.empty());
    if (expr.find_first_of("?*[]\\") == std::string::npos && expr.size() == name.size()) {
        bool same = true;
        for (size_t i = 0; i < expr.size(); ++i)
            same = same
                   && std::toupper(static_cast<unsigned char>(expr[i]))
                          == std::toupper(static_cast<unsigned char>(name[i]));
        FUZZ_CHECK(hit == same);
    }
    return 0;
}
