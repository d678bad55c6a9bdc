// Click latency in the real window: the centre calendar's next-month button and a
// day of its grid, from the XTEST press to the first repaint that reaches the list.
//
//   velm_bench_click [--rounds R] [--clicks N] NAME=PROGRAM [NAME=PROGRAM ...]
//
// Needs a display with DAMAGE, XTEST and a window manager (openbox under Xvfb in
// bench/run). Each round starts each program in turn (alternating the order), waits
// for its first paint and idle event loop, and clicks N times on each target:
//   - next month: press and release on the button, timed; then, untimed, the
//     previous-month button, so that every timed click shows the same month;
//   - a day: press and release on a day of the month shown, two days taken in turn.
// Before each press the pointer is already on its target and the window idle (hover
// repaints done). The clock runs from the press to the first DAMAGE event whose
// rectangle meets the list's area: the list shows the new month's or day's lines.
//
// Where the targets are: this program builds the same form in-process (offscreen) at
// the real window's client size and reads its widgets' geometry, so the program under
// test needs no hooks of its own.
#include "Unit1.h"
#include "application.h"
#include "calendar.h"
#include "controls.h"
#include "xwatch.h"

#include <QApplication>
#include <QListWidget>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Targets {
    QPoint next, prev, day[2];
    QRect list;
};

// Where the targets lie in a window of that client size, in window coordinates.
Targets Locate(TForm1& form, const QSize& client)
{
    form.resize(client);
    QCoreApplication::processEvents();
    Targets t;
    auto centre = [&](QWidget* widget, const QRect& r) { return widget->mapTo(&form, r.center()); };
    auto* next = form.Calendar3->findChild<QWidget*>(QStringLiteral("nextMonth"));
    auto* prev = form.Calendar3->findChild<QWidget*>(QStringLiteral("prevMonth"));
    auto* grid = form.Calendar3->findChild<QWidget*>(QStringLiteral("dayGrid"));
    if (!next || !prev || !grid) {
        std::fprintf(stderr, "the centre calendar has no nextMonth, prevMonth or dayGrid\n");
        std::exit(1);
    }
    t.next = centre(next, next->rect());
    t.prev = centre(prev, prev->rect());
    // Two days of the month shown, neither of them the day selected at start-up.
    const QDate today = form.Calendar3->Date().date;
    const int first = today.day() == 9 || today.day() == 23 ? 10 : 9;
    const int second = today.day() == 23 || today.day() == 24 ? 22 : 23;
    t.day[0] = centre(grid, form.Calendar3->CellRect(QDate(today.year(), today.month(), first)));
    t.day[1] = centre(grid, form.Calendar3->CellRect(QDate(today.year(), today.month(), second)));
    t.list = form.ListBox1->geometry();
    return t;
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread Of(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.min = values.front();
    s.max = values.back();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

struct Program {
    std::string name;
    std::string path;
    std::vector<double> month, day;
};

class Clicker {
public:
    Clicker(XWatch& x, Window window, const QPoint& origin, const QRect& list)
        : x(x), window(window), origin(origin), list(list)
    {
        // Every rectangle drawn, as it is drawn.
        damage = XDamageCreate(x.dpy, window, XDamageReportRawRectangles);
        Settle();
    }
    ~Clicker() { XDamageDestroy(x.dpy, damage); }

    // Moves the pointer to `at`, lets the window settle, then clicks; gives the ms from
    // the press to the first damage that meets the list, or -1 when none comes.
    double Click(const QPoint& at)
    {
        XTestFakeMotionEvent(x.dpy, -1, origin.x() + at.x(), origin.y() + at.y(), CurrentTime);
        XFlush(x.dpy);
        Settle();
        const Clock::time_point t0 = Clock::now();
        XTestFakeButtonEvent(x.dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(x.dpy, 1, False, CurrentTime);
        XFlush(x.dpy);
        double ms = -1;
        x.Until(
            [&](const XEvent& event) {
                if (!x.IsDamage(event))
                    return false;
                const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
                const QRect area(d.area.x, d.area.y, d.area.width, d.area.height);
                if (d.drawable != window || !area.intersects(list))
                    return false;
                ms = MsSince(t0);
                return true;
            },
            5000);
        Settle();
        return ms;
    }

private:
    // Idle, a little pause for repaints that timers or the compositor of the window
    // manager may still bring, idle again; the damage seen meanwhile is dropped.
    void Settle()
    {
        x.Ping(window);
        x.Until([](const XEvent&) { return false; }, 30);
        x.Ping(window);
    }

    XWatch& x;
    Window window;
    QPoint origin;
    QRect list;
    Damage damage = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    int rounds = 5;
    int clicks = 5;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--clicks") && i + 1 < argc) {
            clicks = std::atoi(argv[++i]);
        } else if (const char* eq = std::strchr(argv[i], '=')) {
            programs.push_back({ std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1, {}, {} });
        } else {
            programs.clear();
            break;
        }
    }
    if (programs.empty() || rounds < 1 || clicks < 1) {
        std::fprintf(stderr, "usage: %s [--rounds R] [--clicks N] NAME=PROGRAM ...\n", argv[0]);
        return 2;
    }

    // The copy of the form that tells where the targets are; the X connection below
    // is the benchmark's own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    Application->Initialize();
    qunsetenv("QT_QPA_PLATFORM"); // the programs under test show on the display
    TForm1 form;
    form.LoadForm();
    form.OnCreate = nullptr;
    form.OnClose = nullptr;
    form.ListBox1->SetWidth(180); // as the settings' default gives it
    form.show();

    XWatch x;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(round & 1) ? programs.size() - 1 - k : k];
            Started started;
            if (!x.Start(p.path, started)) {
                x.Stop(started.pid);
                std::fprintf(stderr, "%s: no window painted or no answer to the ping\n", p.name.c_str());
                return 1;
            }
            XWindowAttributes attributes;
            XGetWindowAttributes(x.dpy, started.window, &attributes);
            int ox = 0, oy = 0;
            Window child;
            XTranslateCoordinates(x.dpy, started.window, x.root, 0, 0, &ox, &oy, &child);
            const Targets t = Locate(form, QSize(attributes.width, attributes.height));
            bool ok = true;
            {
                Clicker clicker(x, started.window, QPoint(ox, oy), t.list);
                for (int i = 0; i < clicks && ok; ++i) {
                    const double month = clicker.Click(t.next);
                    ok = month >= 0 && clicker.Click(t.prev) >= 0;
                    p.month.push_back(month);
                }
                for (int i = 0; i < clicks && ok; ++i) {
                    const double day = clicker.Click(t.day[i % 2]);
                    ok = day >= 0;
                    p.day.push_back(day);
                }
            }
            x.Stop(started.pid);
            if (!ok) {
                std::fprintf(stderr, "%s: a click brought no repaint of the list (did it miss its target?)\n",
                    p.name.c_str());
                return 1;
            }
        }
    }

    std::printf("clicks in the real window, press to the list's first repaint, ms, min / median / max of %d\n",
        rounds * clicks);
    std::printf("  %-12s %-24s %-24s\n", "program", "centre next month", "centre day pick");
    for (const Program& p : programs) {
        const Spread m = Of(p.month), d = Of(p.day);
        std::printf("  %-12s %6.1f /%6.1f /%6.1f   %6.1f /%6.1f /%6.1f\n", p.name.c_str(), m.min, m.median, m.max,
            d.min, d.median, d.max);
    }
    return 0;
}
