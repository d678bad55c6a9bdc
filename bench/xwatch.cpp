/*
 * Watches the X server over one Display connection: it starts a program, sees its top-level window
 * mapped and first painted through DAMAGE, checks with a _NET_WM_PING that its event loop has
 * caught up, then ends and reaps it. ReadMemory reads the same process's memory from /proc. Until
 * is the single event pump behind Ping and Start, so events reach handlers in arrival order, and
 * each event a handler does not take is dropped. The constructor must succeed first; Start drains
 * older events before it forks, and Stop waits for the child to exit.
 */
#include "xwatch.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

Memory ReadMemory(pid_t pid)
{
    Memory memory;
    const std::string dir = "/proc/" + std::to_string(pid);
    std::ifstream status(dir + "/status");
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream in(line);
        std::string key;
        long kb = 0;
        in >> key >> kb;
        // The /proc figures are in kB and are kept that way.
        if (key == "VmHWM:")
            memory.peakRss = kb;
        else if (key == "RssAnon:")
            memory.rssAnon = kb;
        else if (key == "RssFile:")
            memory.rssFile = kb;
    }
    std::ifstream smaps(dir + "/smaps");
    bool diary = false;
    while (std::getline(smaps, line)) {
        const char first = line.empty() ? 0 : line[0];
        // Headers of smaps start with a hex address, and field lines start with an upper-case key.
        const bool header = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'f');
        // In a header the first ':' is in the device field, after a space; in a field line such as
        // "Rss:  12 kB" it comes before any space.
        if (header && line.find(':') > line.find(' ')) {
            // The flag stays set until the next header, so only the Rss lines of mappings whose
            // path ends in .s3db are added.
            diary = line.size() > 5 && line.compare(line.size() - 5, 5, ".s3db") == 0;
        } else if (diary && line.compare(0, 4, "Rss:") == 0) {
            memory.diary += std::atol(line.c_str() + 4);
        }
    }
    return memory;
}

namespace {
int IgnoreErrors(Display*, XErrorEvent*)
{
    // Returning 0 ignores every X error, so a request on a window that has closed does not end the
    // benchmark.
    return 0; // a window that went away between its announcement and our request
}
} // namespace

XWatch::XWatch()
{
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        std::exit(2);
    }
    XSetErrorHandler(IgnoreErrors);
    int error = 0, major = 0, minor = 0, eventBase = 0;
    // The DAMAGE event base goes into FDamageEvent, which damage notifications are recognised by.
    if (!XDamageQueryExtension(dpy, &FDamageEvent, &error)
        || !XTestQueryExtension(dpy, &eventBase, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server lacks DAMAGE or XTEST\n");
        std::exit(2);
    }
    root = DefaultRootWindow(dpy);
    FWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    FWmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    FNetWmPing = XInternAtom(dpy, "_NET_WM_PING", False);
    // New top-level windows; and the ping's answer, which comes to the root window
    // for structure listeners (Qt 6.4) or substructure ones (the EWMH rule).
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    // XSync makes the root selection take effect before any program is started.
    XSync(dpy, False);
}

XWatch::~XWatch()
{
    XCloseDisplay(dpy);
}

bool XWatch::Until(const std::function<bool(const XEvent&)>& handle, double timeoutMs)
{
    const Clock::time_point start = Clock::now();
    const int fd = ConnectionNumber(dpy);
    for (;;) {
        // XPending reads what the connection holds without a request to the server.
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (handle(event))
                return true;
        }
        // The time left is measured again after each batch, so false means the whole timeout
        // passed without the handler taking an event.
        const double left = timeoutMs - MsSince(start);
        if (left <= 0)
            return false;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        // For example, 2500.5 ms left gives 2 s and 500500 µs.
        timeval tv { static_cast<time_t>(left / 1000), static_cast<suseconds_t>(std::fmod(left, 1000.0) * 1000) };
        // select wakes when the socket has data or the time is up; its result is not needed, since
        // the loop checks XPending and the clock again.
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
}

void XWatch::Drain()
{
    // The XSync comes first so that events the server has already sent are in the queue before it
    // is emptied.
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
    }
}

long XWatch::WindowPid(Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Stays -1 when the window has no _NET_WM_PID of exactly one CARDINAL.
    long pid = -1;
    if (XGetWindowProperty(dpy, window, FWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

bool XWatch::Ping(Window window, double timeoutMs, const std::function<void(const XEvent&)>& other)
{
    // The ping follows the EWMH layout (protocol atom, timestamp, window); the client sends it
    // back to the root, and l[2] tells which window answered.
    XEvent ping {};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = FWmProtocols;
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(FNetWmPing);
    ping.xclient.data.l[1] = CurrentTime;
    ping.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(dpy, window, False, NoEventMask, &ping);
    XFlush(dpy);
    return Until(
        [&](const XEvent& event) {
            if (event.type == ClientMessage && event.xclient.message_type == FWmProtocols
                && static_cast<Atom>(event.xclient.data.l[0]) == FNetWmPing
                && static_cast<Window>(event.xclient.data.l[2]) == window)
                return true;
            // Other events go to `other` if one is given; otherwise they are dropped.
            if (other)
                other(event);
            return false;
        },
        timeoutMs);
}

bool XWatch::Start(const std::string& path, Started& started, double timeoutMs)
{
    // Events left from earlier runs are dropped, so the first damage seen belongs to this child.
    Drain();
    std::map<Window, Damage> damages;
    std::map<Window, bool> ours;
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        // The program runs with no arguments; if exec fails the child exits with 127, no window
        // appears and Start fails at its timeout.
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Every field starts at zero, and a zero mappedMs means no map has been seen yet.
    started = Started();
    started.pid = pid;
    if (pid < 0)
        return false;
    // Whether a window is the child's; asked once a window is mapped or painted, by
    // when the toolkit has set _NET_WM_PID.
    auto isOurs = [&](Window w) {
        auto it = ours.find(w);
        if (it == ours.end())
            it = ours.emplace(w, WindowPid(w) == pid).first;
        return it->second;
    };
    const bool painted = Until(
        [&](const XEvent& event) {
            // Each window created directly under the root is watched and damage-tracked before
            // anyone knows whose it is, so its first map and paint are not missed.
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                const Window w = event.xcreatewindow.window;
                XSelectInput(dpy, w, StructureNotifyMask);
                damages[w] = XDamageCreate(dpy, w, XDamageReportNonEmpty);
                XFlush(dpy);
            } else if (event.type == MapNotify && event.xmap.event == event.xmap.window
                       && damages.count(event.xmap.window) && !started.mappedMs && isOurs(event.xmap.window)) {
                started.mappedMs = MsSince(t0);
            } else if (IsDamage(event)) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (damages.count(damage.drawable) && isOurs(damage.drawable)) {
                    started.paintMs = MsSince(t0);
                    started.window = damage.drawable;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (painted) {
        // The ping gets what is left of the same timeout, so the whole start stays within
        // timeoutMs.
        const double left = timeoutMs - MsSince(t0);
        if (Ping(started.window, left > 0 ? left : 0))
            started.idleMs = MsSince(t0);
    }
    for (const auto& [w, damage] : damages)
        XDamageDestroy(dpy, damage);
    XSync(dpy, False);
    // Success needs the ping's answer as well as the paint.
    return started.idleMs > 0;
}

long XWatch::Stop(pid_t pid)
{
    // A failed fork leaves -1, and there is nothing to kill or wait for.
    if (pid <= 0)
        return 0;
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage { };
    // wait4 blocks until the child exits and reaps it; ru_maxrss is its peak resident set, which
    // Linux gives in kB.
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}
