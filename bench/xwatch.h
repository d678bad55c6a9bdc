// What the start-up and click benchmarks share: starting a window program under an X
// display with a window manager, and seeing its window's first paint and idle event
// loop from outside, without asking the X server anything while the program starts.
//
// The watcher selects substructure events on the root window, so each new top-level
// window announces itself (CreateNotify); it gets a DAMAGE object at once, long before
// anything can paint it. Between events the watcher sleeps in select() on the X
// connection: it never polls the server, which would slow the very program it times.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0);

// Memory of a running process from /proc, in KiB.
struct Memory {
    long peakRss = 0; // VmHWM
    long rssAnon = 0; // private memory: heap, stacks, anonymous maps
    long rssFile = 0; // pages of mapped files: libraries, fonts, the diary's map
    long diary = 0; // of these, the pages of mapped *.s3db files (from smaps)
};
Memory ReadMemory(pid_t pid);

struct Started {
    pid_t pid = -1;
    Window window = 0;
    double mappedMs = 0; // fork+exec to the window's MapNotify
    double paintMs = 0; // to the first DAMAGE on the window
    double idleMs = 0; // to the answer of a _NET_WM_PING sent after that damage
};

class XWatch {
public:
    // Opens $DISPLAY; exits with a message when it, DAMAGE or XTEST is missing.
    XWatch();
    ~XWatch();

    Display* dpy = nullptr;
    Window root = 0;

    // Forks and execs `path` (its output discarded) and waits until its top-level
    // window has been painted once and has answered a ping. False on a timeout; the
    // process then still runs (Stop ends it).
    bool Start(const std::string& path, Started& started, double timeoutMs = 20000);
    // Sends _NET_WM_PING and waits for the answer: the event loop has worked through
    // everything queued before it. Other events meanwhile go to `other`.
    bool Ping(Window window, double timeoutMs = 5000, const std::function<void(const XEvent&)>& other = {});
    // SIGTERM, then waits for the process; gives its peak RSS from wait4 (KiB).
    long Stop(pid_t pid);

    // Handles events as they arrive, sleeping in select() between them, until
    // `handle` returns true (then true) or the time is up (then false).
    bool Until(const std::function<bool(const XEvent&)>& handle, double timeoutMs);
    // Drops the events that have arrived by now.
    void Drain();

    bool IsDamage(const XEvent& event) const { return event.type == FDamageEvent + XDamageNotify; }
    long WindowPid(Window window);

private:
    int FDamageEvent = 0;
    Atom FWmPid, FWmProtocols, FNetWmPing;
};
