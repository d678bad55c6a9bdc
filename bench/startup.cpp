// Start-up time and peak memory of window programs, measured from outside.
//
//   velm_bench_startup [--runs N] NAME=PROGRAM [NAME=PROGRAM ...]
//
// Needs a display with a window manager that keeps _NET_CLIENT_LIST (openbox under
// Xvfb in bench/run). For each run of each program, taken in turn so that drift hits
// all alike:
//   - the clock starts just before fork+exec;
//   - "mapped": the window manager lists a window whose _NET_WM_PID is the child and
//     that window is viewable (polled every 0.2 ms);
//   - "idle": a _NET_WM_PING sent to that window has come back to the root window,
//     i.e. the child's event loop has worked through everything queued before it,
//     its first paint included;
//   - then SIGTERM; wait4() gives the child's peak resident set (ru_maxrss).
// Prints the median of each figure per program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double mappedMs = 0;
    double idleMs = 0;
    long maxRssKb = 0;
};

struct Program {
    std::string name;
    std::string path;
    std::vector<Sample> samples;
};

Display* dpy = nullptr;
Window root = 0;
Atom clientList, wmPid, wmProtocols, netWmPing;

double Since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::vector<Window> ClientList()
{
    std::vector<Window> result;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, root, clientList, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data) {
        auto* windows = reinterpret_cast<Window*>(data);
        result.assign(windows, windows + count);
    }
    if (data)
        XFree(data);
    return result;
}

long WindowPid(Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

bool Viewable(Window w)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0; // a window that vanished between listing and asking
}

bool RunOnce(const std::string& path, Sample& sample)
{
    // Windows that other clients own already are not the child's.
    std::set<Window> seen;
    XSync(dpy, True);
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return false;

    Window window = 0;
    while (!window && Since(t0) < 20000) {
        for (Window w : ClientList()) {
            if (WindowPid(w) == pid && Viewable(w)) {
                window = w;
                break;
            }
        }
        if (!window)
            usleep(200);
    }
    sample.mappedMs = Since(t0);
    bool ok = window != 0;

    if (ok) {
        XEvent ping {};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = window;
        ping.xclient.message_type = wmProtocols;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = static_cast<long>(netWmPing);
        ping.xclient.data.l[1] = CurrentTime;
        ping.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(dpy, window, False, NoEventMask, &ping);
        XFlush(dpy);
        bool answered = false;
        while (!answered && Since(t0) < 20000) {
            while (XPending(dpy)) {
                XEvent event;
                XNextEvent(dpy, &event);
                if (event.type == ClientMessage && event.xclient.message_type == wmProtocols
                    && static_cast<Atom>(event.xclient.data.l[0]) == netWmPing
                    && static_cast<Window>(event.xclient.data.l[2]) == window)
                    answered = true;
            }
            if (!answered)
                usleep(100);
        }
        sample.idleMs = Since(t0);
        ok = answered;
    }

    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage { };
    wait4(pid, &status, 0, &usage);
    sample.maxRssKb = usage.ru_maxrss;
    return ok;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 15;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            continue;
        }
        const char* eq = std::strchr(argv[i], '=');
        if (!eq) {
            std::fprintf(stderr, "usage: %s [--runs N] NAME=PROGRAM ...\n", argv[0]);
            return 2;
        }
        programs.push_back({ std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1, {} });
    }
    if (programs.empty() || runs < 1) {
        std::fprintf(stderr, "usage: %s [--runs N] NAME=PROGRAM ...\n", argv[0]);
        return 2;
    }
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    root = DefaultRootWindow(dpy);
    clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    netWmPing = XInternAtom(dpy, "_NET_WM_PING", False);
    // The ping's answer goes to the root window, for structure listeners (Qt 6.4) or
    // substructure ones (the EWMH rule).
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);

    // Two runs each that are not counted: they fill the file cache and create the
    // program's data files.
    for (int round = -2; round < runs; ++round) {
        // Alternate the order so neither program always runs right after the other.
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(round & 1) ? programs.size() - 1 - k : k];
            Sample s;
            if (!RunOnce(p.path, s)) {
                std::fprintf(stderr, "%s: no window seen or no answer to the ping\n", p.name.c_str());
                return 1;
            }
            if (round >= 0)
                p.samples.push_back(s);
        }
    }

    std::printf("start-up, median of %d interleaved runs\n", runs);
    std::printf("  %-8s %12s %12s %14s\n", "program", "mapped ms", "idle ms", "peak RSS MiB");
    std::vector<double> idle, rss;
    for (const Program& p : programs) {
        std::vector<double> mapped, i, r;
        for (const Sample& s : p.samples) {
            mapped.push_back(s.mappedMs);
            i.push_back(s.idleMs);
            r.push_back(s.maxRssKb / 1024.0);
        }
        idle.push_back(Median(i));
        rss.push_back(Median(r));
        std::printf("  %-8s %12.1f %12.1f %14.1f\n", p.name.c_str(), Median(mapped), idle.back(), rss.back());
    }
    for (size_t k = 1; k < programs.size(); ++k)
        std::printf("  %s / %s: time %.2fx, memory %.2fx (idle time, peak RSS)\n", programs[0].name.c_str(),
            programs[k].name.c_str(), idle[0] / idle[k], rss[0] / rss[k]);
    XCloseDisplay(dpy);
    return 0;
}
