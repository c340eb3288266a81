#include "VisaBackend.h"
#include "visa.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <signal.h>

namespace zvisa {
namespace {

enum class Kind { ResourceManager, Instrument, FindList };

struct Object
{
    Kind kind;
    ViSession owner = 0; // resource manager that opened an instrument or a find list
    std::set<ViObject> children;

    // Instrument sessions.
    std::mutex ioMutex;
    std::unique_ptr<zvisa::Instrument> io;
    std::atomic<ViUInt32> timeoutMs{2000};
    std::atomic<bool> closing{false}; // taken out of the table: no new transfer starts

    // Find lists.
    std::vector<std::string> found;
    size_t next = 0;
};

struct Registry
{
    std::mutex mutex;
    std::map<ViObject, std::shared_ptr<Object>> objects;
    ViObject lastHandle = 0x1000;
    std::shared_ptr<Backend> backends[3];
    std::shared_ptr<Backend> builtIn[3];
    bool builtInMade[3] = {false, false, false};
};

Registry &registry()
{
    static Registry r;
    return r;
}

std::shared_ptr<Backend> makeBuiltIn(InterfaceType type)
{
    switch (type) {
    case InterfaceType::Tcpip:
        return makeTcpipBackend();
    case InterfaceType::Asrl:
        return makeSerialBackend();
    case InterfaceType::Usb:
        return makeUsbtmcBackend();
    }
    return nullptr;
}

std::shared_ptr<Backend> backendFor(InterfaceType type)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const int i = int(type);
    if (r.backends[i])
        return r.backends[i];
    if (!r.builtInMade[i]) {
        r.builtIn[i] = makeBuiltIn(type);
        r.builtInMade[i] = true;
    }
    return r.builtIn[i];
}

ViObject addObject(const std::shared_ptr<Object> &obj)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    do {
        ++r.lastHandle;
        if (r.lastHandle == 0)
            r.lastHandle = 0x1000;
    } while (r.objects.count(r.lastHandle));
    r.objects[r.lastHandle] = obj;
    if (obj->owner) {
        auto it = r.objects.find(obj->owner);
        if (it != r.objects.end())
            it->second->children.insert(r.lastHandle);
    }
    return r.lastHandle;
}

std::shared_ptr<Object> lookup(ViObject handle, Kind kind)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.objects.find(handle);
    if (it == r.objects.end() || it->second->kind != kind)
        return nullptr;
    return it->second;
}

std::shared_ptr<Object> lookupAny(ViObject handle)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.objects.find(handle);
    return it == r.objects.end() ? nullptr : it->second;
}

// Removes the object (and, for a resource manager, everything opened through it) from the
// table. The objects themselves go when the last user lets go of them: an instrument whose
// read is still running on another thread is closed when that read returns.
void removeObject(ViObject handle, std::vector<std::shared_ptr<Object>> *removed)
{
    Registry &r = registry();
    auto it = r.objects.find(handle);
    if (it == r.objects.end())
        return;
    std::shared_ptr<Object> obj = it->second;
    r.objects.erase(it);
    removed->push_back(obj);
    for (ViObject child : obj->children)
        removeObject(child, removed);
    obj->children.clear();
    if (obj->owner) {
        auto parent = r.objects.find(obj->owner);
        if (parent != r.objects.end())
            parent->second->children.erase(handle);
    }
}

// A write to a connection the peer has closed raises SIGPIPE, whose default action ends the
// program; neither our socket writes nor libtirpc's guard against it. While a VISA call runs,
// SIGPIPE is held back on its thread, so that the write fails with EPIPE, and a SIGPIPE that
// the call raised is taken back before the thread's signal mask is restored.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeGuard()
    {
        const int savedErrno = errno;
        sigset_t pending;
        sigpending(&pending);
        if (!pendingBefore && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        errno = savedErrno;
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t pipe;
    sigset_t previous;
    bool pendingBefore = false;
};

std::string upper(std::string s)
{
    for (char &c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// One element of a resource expression: a literal character, '?', a character class (its
// text between the brackets) or '*'.
struct PatternItem
{
    enum Kind { Literal, AnyOne, Class, AnyRun } kind = Literal;
    char literal = 0;
    std::string set; // Class: the text between the brackets
    bool negate = false;
};

// Splits an expression into items; false for an unclosed class (it matches nothing).
bool parsePattern(const std::string &e, std::vector<PatternItem> *items)
{
    for (size_t i = 0; i < e.size(); ++i) {
        PatternItem item;
        item.kind = PatternItem::Literal;
        const char c = e[i];
        if (c == '*') {
            if (!items->empty() && items->back().kind == PatternItem::AnyRun)
                continue;
            item.kind = PatternItem::AnyRun;
        } else if (c == '?') {
            item.kind = PatternItem::AnyOne;
        } else if (c == '[') {
            size_t k = i + 1;
            if (k < e.size() && e[k] == '^') {
                item.negate = true;
                ++k;
            }
            const size_t from = k;
            for (; k < e.size() && e[k] != ']'; ++k) {
                if (e[k] == '\\' && k + 1 < e.size())
                    ++k;
            }
            if (k == e.size())
                return false;
            item.kind = PatternItem::Class;
            item.set = e.substr(from, k - from);
            i = k;
        } else {
            item.literal = (c == '\\' && i + 1 < e.size()) ? e[++i] : c;
        }
        items->push_back(std::move(item));
    }
    return true;
}

bool classHas(const PatternItem &item, char ch)
{
    const std::string &e = item.set;
    bool hit = false;
    for (size_t k = 0; k < e.size(); ++k) {
        if (e[k] == '\\' && k + 1 < e.size())
            ++k;
        if (k + 2 < e.size() && e[k + 1] == '-') {
            if (ch >= e[k] && ch <= e[k + 2])
                hit = true;
            k += 2;
        } else if (ch == e[k]) {
            hit = true;
        }
    }
    return hit != item.negate;
}

bool matchesOne(const PatternItem &item, char ch)
{
    switch (item.kind) {
    case PatternItem::Literal:
        return ch == item.literal;
    case PatternItem::AnyOne:
        return true;
    case PatternItem::Class:
        return classHas(item, ch);
    case PatternItem::AnyRun:
        break;
    }
    return false;
}

// Linear in the name for each star: after a mismatch only the last star is widened by one
// character (an earlier star can never do better than a later one), so the work is at most
// the length of the expression times the length of the name.
bool matchItems(const std::vector<PatternItem> &p, const std::string &n)
{
    size_t pi = 0;
    size_t ni = 0;
    size_t starItem = std::string::npos;
    size_t starName = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi].kind == PatternItem::AnyRun) {
            starItem = pi++;
            starName = ni;
        } else if (pi < p.size() && matchesOne(p[pi], n[ni])) {
            ++pi;
            ++ni;
        } else if (starItem != std::string::npos) {
            pi = starItem + 1;
            ni = ++starName;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi].kind == PatternItem::AnyRun)
        ++pi;
    return pi == p.size();
}

void copyDesc(ViChar desc[], const std::string &s)
{
    if (!desc)
        return;
    const size_t len = std::min(s.size(), size_t(VI_FIND_BUFLEN - 1));
    std::memcpy(desc, s.data(), len);
    desc[len] = '\0';
}

// One transfer on an instrument session: the checks viRead and viWrite share, then `op`
// under the session's I/O lock with its time-out.
template<typename Op>
ViStatus transfer(ViSession vi, const void *buf, ViUInt32 cnt, ViPUInt32 retCnt, Op op)
{
    const SigpipeGuard guard;
    if (retCnt)
        *retCnt = 0;
    std::shared_ptr<Object> obj = lookup(vi, Kind::Instrument);
    if (!obj)
        return VI_ERROR_INV_SESSION;
    if (!buf && cnt)
        return VI_ERROR_INV_PARAMETER;
    std::lock_guard<std::mutex> lock(obj->ioMutex);
    if (obj->closing)
        return VI_ERROR_INV_SESSION;
    ViUInt32 moved = 0;
    const ViStatus status = op(*obj->io, &moved, obj->timeoutMs.load());
    if (retCnt)
        *retCnt = moved;
    return status;
}

} // namespace

std::shared_ptr<Backend> installBackend(InterfaceType type, std::shared_ptr<Backend> backend)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::shared_ptr<Backend> previous = r.backends[int(type)];
    r.backends[int(type)] = std::move(backend);
    return previous;
}

bool matchExpression(const std::string &expr, const std::string &name)
{
    std::vector<PatternItem> items;
    if (!parsePattern(upper(expr), &items))
        return false;
    return matchItems(items, upper(name));
}

std::vector<std::string> splitResource(const std::string &resource)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // An IPv6 host is bracketed; its colons are not the resource's separators.
        size_t from = start;
        if (from < resource.size() && resource[from] == '[') {
            const size_t close = resource.find(']', from);
            if (close != std::string::npos)
                from = close;
        }
        const size_t at = resource.find("::", from);
        parts.push_back(
            resource.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 2;
    }
    return parts;
}

bool interfaceOf(const std::string &resource, InterfaceType *type)
{
    const std::string u = upper(resource);
    auto startsWith = [&u](const char *p) { return u.rfind(p, 0) == 0; };
    if (startsWith("TCPIP"))
        *type = InterfaceType::Tcpip;
    else if (startsWith("ASRL"))
        *type = InterfaceType::Asrl;
    else if (startsWith("USB"))
        *type = InterfaceType::Usb;
    else
        return false;
    return true;
}

std::string statusName(ViStatus status)
{
    switch (status) {
    case VI_SUCCESS: return "VI_SUCCESS";
    case VI_SUCCESS_TERM_CHAR: return "VI_SUCCESS_TERM_CHAR";
    case VI_SUCCESS_MAX_CNT: return "VI_SUCCESS_MAX_CNT";
    case VI_ERROR_SYSTEM_ERROR: return "VI_ERROR_SYSTEM_ERROR";
    case VI_ERROR_INV_OBJECT: return "VI_ERROR_INV_OBJECT";
    case VI_ERROR_RSRC_LOCKED: return "VI_ERROR_RSRC_LOCKED";
    case VI_ERROR_INV_EXPR: return "VI_ERROR_INV_EXPR";
    case VI_ERROR_RSRC_NFOUND: return "VI_ERROR_RSRC_NFOUND";
    case VI_ERROR_INV_RSRC_NAME: return "VI_ERROR_INV_RSRC_NAME";
    case VI_ERROR_INV_ACC_MODE: return "VI_ERROR_INV_ACC_MODE";
    case VI_ERROR_TMO: return "VI_ERROR_TMO";
    case VI_ERROR_CLOSING_FAILED: return "VI_ERROR_CLOSING_FAILED";
    case VI_ERROR_NSUP_ATTR: return "VI_ERROR_NSUP_ATTR";
    case VI_ERROR_NSUP_ATTR_STATE: return "VI_ERROR_NSUP_ATTR_STATE";
    case VI_ERROR_INV_SETUP: return "VI_ERROR_INV_SETUP";
    case VI_ERROR_ALLOC: return "VI_ERROR_ALLOC";
    case VI_ERROR_IO: return "VI_ERROR_IO";
    case VI_ERROR_NSUP_OPER: return "VI_ERROR_NSUP_OPER";
    case VI_ERROR_RSRC_BUSY: return "VI_ERROR_RSRC_BUSY";
    case VI_ERROR_INV_PARAMETER: return "VI_ERROR_INV_PARAMETER";
    case VI_ERROR_CONN_LOST: return "VI_ERROR_CONN_LOST";
    case VI_ERROR_ABORT: return "VI_ERROR_ABORT";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(status));
    return text;
}

} // namespace zvisa

using namespace zvisa;

extern "C" {

ViStatus viOpenDefaultRM(ViPSession vi)
{
    if (!vi)
        return VI_ERROR_INV_PARAMETER;
    auto obj = std::make_shared<Object>();
    obj->kind = Kind::ResourceManager;
    *vi = addObject(obj);
    return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[])
{
    if (!lookup(sesn, Kind::ResourceManager))
        return VI_ERROR_INV_SESSION;
    if (!expr || !*expr)
        return VI_ERROR_INV_EXPR;
    std::vector<std::string> found;
    for (InterfaceType type : {InterfaceType::Tcpip, InterfaceType::Asrl, InterfaceType::Usb}) {
        std::shared_ptr<Backend> backend = backendFor(type);
        if (!backend)
            continue;
        for (const std::string &name : backend->list())
            if (matchExpression(expr, name))
                found.push_back(name);
    }
    if (retCnt)
        *retCnt = ViUInt32(found.size());
    if (found.empty())
        return VI_ERROR_RSRC_NFOUND;
    copyDesc(desc, found.front());
    auto obj = std::make_shared<Object>();
    obj->kind = Kind::FindList;
    obj->owner = sesn;
    obj->found = std::move(found);
    obj->next = 1;
    const ViObject handle = addObject(obj);
    if (vi)
        *vi = handle;
    else
        viClose(handle);
    return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList vi, ViChar desc[])
{
    std::shared_ptr<Object> obj = lookup(vi, Kind::FindList);
    if (!obj)
        return VI_ERROR_INV_OBJECT;
    std::lock_guard<std::mutex> lock(obj->ioMutex);
    if (obj->next >= obj->found.size())
        return VI_ERROR_RSRC_NFOUND;
    copyDesc(desc, obj->found[obj->next++]);
    return VI_SUCCESS;
}

ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi)
{
    const SigpipeGuard guard;
    if (vi)
        *vi = 0;
    if (!lookup(sesn, Kind::ResourceManager))
        return VI_ERROR_INV_SESSION;
    if (!name || !vi)
        return VI_ERROR_INV_PARAMETER;
    if (mode != VI_NULL)
        return VI_ERROR_INV_ACC_MODE;
    InterfaceType type;
    if (!interfaceOf(name, &type))
        return VI_ERROR_INV_RSRC_NAME;
    std::shared_ptr<Backend> backend = backendFor(type);
    if (!backend)
        return VI_ERROR_RSRC_NFOUND;
    std::unique_ptr<Instrument> io;
    const ViStatus status = backend->open(name, timeout, &io);
    if (status < VI_SUCCESS)
        return status;
    if (!io)
        return VI_ERROR_SYSTEM_ERROR;
    auto obj = std::make_shared<Object>();
    obj->kind = Kind::Instrument;
    obj->owner = sesn;
    obj->io = std::move(io);
    const ViObject handle = addObject(obj);
    if (!lookup(sesn, Kind::ResourceManager)) {
        // The resource manager was closed while we were opening.
        viClose(handle);
        return VI_ERROR_INV_SESSION;
    }
    *vi = handle;
    return VI_SUCCESS;
}

ViStatus viClose(ViObject vi)
{
    const SigpipeGuard guard; // closing a link may still talk to the instrument
    if (vi == VI_NULL)
        return VI_ERROR_INV_OBJECT;
    std::vector<std::shared_ptr<Object>> removed;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.objects.count(vi))
            return VI_ERROR_INV_OBJECT;
        removeObject(vi, &removed);
    }
    // A transfer still running on another thread is ended at once, so that the link can go;
    // one that had not begun finds the session closing. Destroy the links outside the table
    // lock; an instrument still inside a read is destroyed by that read's thread once it
    // returns.
    for (const std::shared_ptr<Object> &obj : removed) {
        if (obj->kind != Kind::Instrument)
            continue;
        obj->closing = true;
        if (obj->ioMutex.try_lock())
            obj->ioMutex.unlock();
        else
            obj->io->abort();
    }
    removed.clear();
    return VI_SUCCESS;
}

ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId)
{
    (void)degree;
    (void)jobId;
    std::shared_ptr<Object> obj = lookup(vi, Kind::Instrument);
    if (!obj)
        return VI_ERROR_INV_OBJECT;
    // Not under the I/O lock: that is held by the transfer being ended.
    obj->io->abort();
    return VI_SUCCESS;
}

ViStatus viClear(ViSession vi)
{
    return transfer(vi, nullptr, 0, nullptr, [](zvisa::Instrument &io, ViUInt32 *, ViUInt32 ms) {
        return io.clear(ms);
    });
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
    std::shared_ptr<Object> obj = lookupAny(vi);
    if (!obj)
        return VI_ERROR_INV_OBJECT;
    if (obj->kind != Kind::Instrument)
        return VI_ERROR_NSUP_ATTR;
    std::lock_guard<std::mutex> lock(obj->ioMutex);
    if (attrName == VI_ATTR_TMO_VALUE) {
        // The session applies the time-out to every call; a backend may want to know too.
        obj->timeoutMs = attrValue > 0xFFFFFFFFULL ? VI_TMO_INFINITE : ViUInt32(attrValue);
        obj->io->setAttribute(attrName, attrValue);
        return VI_SUCCESS;
    }
    return obj->io->setAttribute(attrName, attrValue);
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return transfer(vi, buf, cnt, retCnt, [&](zvisa::Instrument &io, ViUInt32 *got, ViUInt32 ms) {
        return io.read(buf, cnt, got, ms);
    });
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
    return transfer(vi, buf, cnt, retCnt, [&](zvisa::Instrument &io, ViUInt32 *done, ViUInt32 ms) {
        return io.write(buf, cnt, done, ms);
    });
}

} // extern "C"
