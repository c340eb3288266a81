#include "FdIo.h"
#include "SerialLine.h"
#include "VisaBackend.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace zvisa {
namespace {

// ASRL<n>::INSTR is /dev/ttyS<n-1>; ASRL<path>::INSTR is the device at <path>.
bool serialPath(const std::string &resource, std::string *path)
{
    if (resource.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(resource[size_t(i)])) != "ASRL"[i])
            return false;
    const size_t sep = resource.rfind("::");
    if (sep == std::string::npos || sep <= 4)
        return false;
    std::string kind = resource.substr(sep + 2);
    for (char &c : kind)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (kind != "INSTR")
        return false;
    const std::string middle = resource.substr(4, sep - 4);
    if (middle[0] == '/') {
        if (middle.find("::") != std::string::npos)
            return false;
        *path = middle;
        return true;
    }
    if (middle.size() > 4)
        return false;
    unsigned long n = 0;
    for (char c : middle) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n == 0)
        return false;
    *path = "/dev/ttyS" + std::to_string(n - 1);
    return true;
}

// The line speed a driver reports may differ a little from the one asked for (the rate its
// clock divides down to); within this many parts per thousand it is the same line speed.
constexpr unsigned speedToleranceParts = 10;

// Sets the line to `baud` bits per second and checks, by reading the speed back, that the
// driver runs it at that rate: a driver that cannot make the rate may keep or round to
// another one without a word, and a line that looks open at the wrong speed only ever
// times out.
ViStatus setBaudRate(int fd, ViAttrState baud)
{
    if (baud == 0 || baud > 0xFFFFFFFFULL)
        return VI_ERROR_NSUP_ATTR_STATE;
    const unsigned asked = unsigned(baud);
    if (!setLineSpeed(fd, asked))
        return errno == EINVAL ? VI_ERROR_NSUP_ATTR_STATE : VI_ERROR_IO;
    unsigned in = 0;
    unsigned out = 0;
    if (!lineSpeed(fd, &in, &out))
        return VI_ERROR_IO;
    const auto near = [asked](unsigned got) {
        const unsigned long long diff = got > asked ? got - asked : asked - got;
        return diff * 1000 <= (unsigned long long)asked * speedToleranceParts;
    };
    return near(in) && near(out) ? VI_SUCCESS : VI_ERROR_NSUP_ATTR_STATE;
}

// A serial line in raw mode; messages end at a line feed, as VISA's serial default.
class SerialInstrument : public LineInstrument
{
public:
    explicit SerialInstrument(int fd)
        : LineInstrument(fd)
    {
    }

    ViStatus clear(ViUInt32 timeoutMs) override
    {
        // What came in unread. Output is left alone: a command without reply may still be
        // on its way out at a low rate.
        ::tcflush(stream.handle(), TCIFLUSH);
        return LineInstrument::clear(timeoutMs);
    }

    ViStatus setAttribute(ViAttr attr, ViAttrState value) override
    {
        if (attr == VI_ATTR_TERMCHAR || attr == VI_ATTR_TERMCHAR_EN)
            return LineInstrument::setAttribute(attr, value);
        if (attr == VI_ATTR_ASRL_BAUD)
            return setBaudRate(stream.handle(), value);
        // Through termios2 like the speed: a round trip through tcgetattr and tcsetattr
        // would hand the C library a speed it has no name for.
        tcflag_t clear = 0;
        tcflag_t set = 0;
        switch (attr) {
        case VI_ATTR_ASRL_DATA_BITS:
            clear = CSIZE;
            switch (value) {
            case 5:
                set = CS5;
                break;
            case 6:
                set = CS6;
                break;
            case 7:
                set = CS7;
                break;
            case 8:
                set = CS8;
                break;
            default:
                return VI_ERROR_NSUP_ATTR_STATE;
            }
            break;
        case VI_ATTR_ASRL_PARITY:
            clear = PARENB | PARODD | CMSPAR;
            switch (value) {
            case VI_ASRL_PAR_NONE:
                break;
            case VI_ASRL_PAR_ODD:
                set = PARENB | PARODD;
                break;
            case VI_ASRL_PAR_EVEN:
                set = PARENB;
                break;
            case VI_ASRL_PAR_MARK:
                set = PARENB | PARODD | CMSPAR;
                break;
            case VI_ASRL_PAR_SPACE:
                set = PARENB | CMSPAR;
                break;
            default:
                return VI_ERROR_NSUP_ATTR_STATE;
            }
            break;
        case VI_ATTR_ASRL_STOP_BITS:
            // The line discipline knows one or two stop bits; one and a half is sent as two.
            clear = CSTOPB;
            if (value == VI_ASRL_STOP_TWO || value == VI_ASRL_STOP_ONE5)
                set = CSTOPB;
            else if (value != VI_ASRL_STOP_ONE)
                return VI_ERROR_NSUP_ATTR_STATE;
            break;
        default:
            return VI_ERROR_NSUP_ATTR;
        }
        return changeControlFlags(stream.handle(), unsigned(clear), unsigned(set)) ? VI_SUCCESS
                                                                                   : VI_ERROR_IO;
    }
};

std::string readSmallFile(const std::string &path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

class SerialBackend : public Backend
{
public:
    // Serial lines that have hardware behind them: USB adapters and on-board ports the
    // kernel found a UART for.
    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        DIR *dir = ::opendir("/sys/class/tty");
        if (!dir)
            return names;
        std::vector<std::string> entries;
        while (dirent *e = ::readdir(dir))
            entries.push_back(e->d_name);
        ::closedir(dir);
        std::sort(entries.begin(), entries.end());
        for (const std::string &name : entries) {
            const std::string sys = "/sys/class/tty/" + name;
            struct stat st;
            if (::stat((sys + "/device").c_str(), &st) != 0)
                continue;
            if (name.rfind("ttyS", 0) == 0) {
                const std::string type = readSmallFile(sys + "/type");
                if (type.empty() || type == "0")
                    continue;
                const std::string digits = name.substr(4);
                if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                names.push_back("ASRL" + std::to_string(std::stoul(digits) + 1) + "::INSTR");
            } else if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0) {
                names.push_back("ASRL/dev/" + name + "::INSTR");
            }
        }
        return names;
    }

    ViStatus open(const std::string &resource, ViUInt32, std::unique_ptr<Instrument> *out) override
    {
        std::string path;
        if (!serialPath(resource, &path))
            return VI_ERROR_INV_RSRC_NAME;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == EBUSY ? VI_ERROR_RSRC_BUSY : VI_ERROR_RSRC_NFOUND;
        // Only terminals: a resource name must not turn into access to an arbitrary file.
        termios tio;
        if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
            ::close(fd);
            return VI_ERROR_RSRC_NFOUND;
        }
        // VISA's serial defaults: 9600 baud, 8 data bits, no parity, one stop bit, no flow
        // control; raw bytes both ways.
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~tcflag_t(CRTSCTS | CSTOPB | PARENB | PARODD | CMSPAR | CSIZE);
        tio.c_cflag |= CS8;
        tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            ::close(fd);
            return VI_ERROR_IO;
        }
        ::tcflush(fd, TCIOFLUSH);
        out->reset(new SerialInstrument(fd));
        return VI_SUCCESS;
    }
};

} // namespace

std::vector<std::string> readSerialResource(const std::string &resource)
{
    std::string path;
    if (!serialPath(resource, &path))
        return {};
    return {path};
}

std::shared_ptr<Backend> makeSerialBackend()
{
    return std::make_shared<SerialBackend>();
}

} // namespace zvisa
