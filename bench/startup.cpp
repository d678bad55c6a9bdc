// Start-up time and memory of window programs, measured from outside.
//
//   velm_bench_startup [--runs N] NAME=PROGRAM [NAME=PROGRAM ...]
//
// Needs a display with DAMAGE and a window manager (openbox under Xvfb in bench/run).
// Each run of each program, the programs taken in turn and in alternating order so
// that drift hits all alike:
//   - the clock starts just before fork+exec;
//   - "mapped": the program's top-level window is mapped;
//   - "painted": the first DAMAGE on that window, its first paint;
//   - "idle": a _NET_WM_PING sent after that paint has come back, i.e. the event loop
//     has worked through everything queued before it;
//   - memory from /proc at the idle point and again 100 ms later (the larger is kept):
//     private memory (RssAnon) and the pages of mapped files (RssFile), among them
//     those of the diary's map (from smaps);
//   - then SIGTERM; wait4() gives the peak resident set (ru_maxrss).
// Prints min/median/max of the times and the medians of the memory figures, then each
// program against the first.
#include "xwatch.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Sample {
    double mapped = 0, painted = 0, idle = 0;
    double peakRss = 0, rssAnon = 0, rssFile = 0, diary = 0; // MiB
};

struct Program {
    std::string name;
    std::string path;
    std::vector<Sample> samples;
};

struct Spread {
    double min, median, max;
};

Spread Of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { values.front(), median, values.back() };
}

template <class F> Spread Of(const std::vector<Sample>& samples, F field)
{
    std::vector<double> values;
    for (const Sample& s : samples)
        values.push_back(field(s));
    return Of(values);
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
            programs.clear();
            break;
        }
        programs.push_back({ std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1, {} });
    }
    if (programs.empty() || runs < 1) {
        std::fprintf(stderr, "usage: %s [--runs N] NAME=PROGRAM ...\n", argv[0]);
        return 2;
    }
    XWatch x;

    // Two rounds that are not counted: they fill the file cache and let each program
    // create its data files.
    for (int round = -2; round < runs; ++round) {
        for (size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[(round & 1) ? programs.size() - 1 - k : k];
            Started started;
            const bool ok = x.Start(p.path, started);
            Memory memory;
            if (ok) {
                memory = ReadMemory(started.pid);
                usleep(100000);
                const Memory later = ReadMemory(started.pid);
                memory.rssAnon = std::max(memory.rssAnon, later.rssAnon);
                memory.rssFile = std::max(memory.rssFile, later.rssFile);
                memory.diary = std::max(memory.diary, later.diary);
            }
            const long peak = x.Stop(started.pid);
            if (!ok) {
                std::fprintf(stderr, "%s: no window painted or no answer to the ping\n", p.name.c_str());
                return 1;
            }
            if (round >= 0)
                p.samples.push_back({ started.mappedMs, started.paintMs, started.idleMs, peak / 1024.0,
                    memory.rssAnon / 1024.0, memory.rssFile / 1024.0, memory.diary / 1024.0 });
        }
    }

    std::printf("start-up, %d interleaved runs each: ms from fork+exec, min / median / max\n", runs);
    std::printf("  %-12s %-20s %-20s %-20s | MiB, median: %8s %8s %8s %8s\n", "program", "mapped", "first paint",
        "idle (paint+ping)", "peak RSS", "RssAnon", "RssFile", "diary");
    std::vector<double> idle, anon, peak;
    for (const Program& p : programs) {
        const Spread m = Of(p.samples, [](const Sample& s) { return s.mapped; });
        const Spread f = Of(p.samples, [](const Sample& s) { return s.painted; });
        const Spread i = Of(p.samples, [](const Sample& s) { return s.idle; });
        const Spread r = Of(p.samples, [](const Sample& s) { return s.peakRss; });
        const Spread a = Of(p.samples, [](const Sample& s) { return s.rssAnon; });
        const Spread fl = Of(p.samples, [](const Sample& s) { return s.rssFile; });
        const Spread d = Of(p.samples, [](const Sample& s) { return s.diary; });
        idle.push_back(i.median);
        anon.push_back(a.median);
        peak.push_back(r.median);
        std::printf("  %-12s %5.1f /%5.1f /%5.1f  %5.1f /%5.1f /%5.1f  %5.1f /%5.1f /%5.1f  |              %8.1f %8.1f %8.1f %8.1f\n",
            p.name.c_str(), m.min, m.median, m.max, f.min, f.median, f.max, i.min, i.median, i.max, r.median,
            a.median, fl.median, d.median);
    }
    for (size_t k = 1; k < programs.size(); ++k)
        std::printf("  %s / %s: idle time %.2fx, RssAnon %.2fx, peak RSS %.2fx\n", programs[k].name.c_str(),
            programs[0].name.c_str(), idle[k] / idle[0], anon[k] / anon[0], peak[k] / peak[0]);
    return 0;
}
