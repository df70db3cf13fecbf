// Measures the window as the X server shows it, for bench/window.sh:
//
//   window_probe launch REPORT -- PROGRAM ARGS...
//     Starts PROGRAM and notes, from the moment before it is forked, when its first window is
//     created, when it is mapped, and when the first picture that is not all black is on the
//     server's screen (the damage event of the drawing whose pixels, read back, show it). Writes
//     "pid N", "created MS", "mapped MS" and "first-picture MS" to REPORT as they happen, then
//     waits for the program and ends with its status.
//
//   window_probe keys PID COUNT
//     Types the digit 2 into the window of process PID (found by _NET_WM_PID) COUNT times,
//     each time followed by Backspace, which takes the digit away again. For each digit: the
//     time from sending the key press to the X server (XTEST) until the first damage event on
//     the window whose pixels differ from the prompt's, and the CPU time all the program's
//     threads used from just before the press until 150 ms after the release. Prints a line
//     per key and then the median and the worst of each.
//
// The moment of a picture is the moment its damage event arrived here: the server sends it once
// the drawing is done, so the pixels are on its screen by then.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Requests on windows that have gone (or are not mapped yet) fail; that is expected here.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct X {
  Display* dpy = nullptr;
  int damage_event = 0;

  bool open() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
      std::fprintf(stderr, "window_probe: cannot open the display\n");
      return false;
    }
    XSetErrorHandler(ignore_errors);
    int damage_error = 0, major = 0, minor = 0, xtest_event = 0, xtest_error = 0;
    if (!XDamageQueryExtension(dpy, &damage_event, &damage_error)) {
      std::fprintf(stderr, "window_probe: the X server has no DAMAGE extension\n");
      return false;
    }
    if (!XTestQueryExtension(dpy, &xtest_event, &xtest_error, &major, &minor)) {
      std::fprintf(stderr, "window_probe: the X server has no XTEST extension\n");
      return false;
    }
    return true;
  }
  ~X() {
    if (dpy) XCloseDisplay(dpy);
  }

  // The process that says it owns window w (_NET_WM_PID), if it says.
  std::optional<long> pid_of(Window w) const {
    const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(dpy, w, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32 && items == 1)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

  // The next event, waiting until `deadline`; with the moment it was seen here: when it was
  // already read, the moment the reading that brought it ended.
  std::optional<XEvent> next(Clock::time_point deadline, Clock::time_point& seen) {
    if (XEventsQueued(dpy, QueuedAlready) == 0) {
      XFlush(dpy);
      while (XEventsQueued(dpy, QueuedAfterReading) == 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
      }
      read_at_ = Clock::now();
    }
    XEvent e;
    XNextEvent(dpy, &e);
    seen = read_at_;
    return e;
  }

  // Notes the moment of reading after a request that waited for its reply: events that came
  // with it were read then at the latest.
  void replied() { read_at_ = Clock::now(); }

 private:
  Clock::time_point read_at_ = Clock::now();
};

// A rectangle of a window's pixels, read back from the server as 0x00RRGGBB.
struct Pixels {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
};

std::optional<Pixels> read_pixels(X& x, Window w, int left, int top, int width, int height) {
  XImage* image = XGetImage(x.dpy, w, left, top, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  x.replied();
  if (!image) return std::nullopt;
  Pixels p{left, top, width, height, {}};
  p.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
  for (int row = 0; row < height; ++row) {
    std::uint32_t* out =
        p.rgb.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
      const char* line = image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line;
      for (int col = 0; col < width; ++col) {
        std::uint32_t v = 0;
        std::memcpy(&v, line + 4 * col, 4);
        out[col] = static_cast<std::uint32_t>(v & mask);
      }
    } else {
      for (int col = 0; col < width; ++col)
        out[col] = static_cast<std::uint32_t>(XGetPixel(image, col, row) & mask);
    }
  }
  XDestroyImage(image);
  return p;
}

std::optional<Pixels> read_window(X& x, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x.dpy, w, &a)) return std::nullopt;
  return read_pixels(x, w, 0, 0, a.width, a.height);
}

// Whether the rectangle `part` (read from the same window) differs from `whole` there.
bool differs(const Pixels& whole, const Pixels& part) {
  for (int row = 0; row < part.height; ++row) {
    const int y = part.y + row;
    if (y < 0 || y >= whole.height) continue;
    for (int col = 0; col < part.width; ++col) {
      const int xx = part.x + col;
      if (xx < 0 || xx >= whole.width) continue;
      if (part.rgb[static_cast<std::size_t>(row * part.width + col)] !=
          whole.rgb[static_cast<std::size_t>(y * whole.width + xx)])
        return true;
    }
  }
  return false;
}

// ---- launch -------------------------------------------------------------------------------------

int launch(const char* report_path, char** argv) {
  X x;
  if (!x.open()) return 2;
  std::ofstream report(report_path);
  if (!report) {
    std::fprintf(stderr, "window_probe: cannot write %s\n", report_path);
    return 2;
  }
  const Window root = DefaultRootWindow(x.dpy);
  XSelectInput(x.dpy, root, SubstructureNotifyMask);
  XSync(x.dpy, False);

  // A pipe closed by the exec tells that it happened; an exec that failed writes its errno.
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) return 2;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    close(exec_pipe[0]);
    execvp(argv[0], argv);
    const int e = errno;
    (void)!write(exec_pipe[1], &e, sizeof e);
    _exit(127);
  }
  close(exec_pipe[1]);
  int exec_errno = 0;
  if (read(exec_pipe[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
    std::fprintf(stderr, "window_probe: cannot run %s: %s\n", argv[0], std::strerror(exec_errno));
    waitpid(pid, nullptr, 0);
    return 2;
  }
  close(exec_pipe[0]);
  report << std::fixed << std::setprecision(2) << "pid " << pid << std::endl;

  // When each new top-level window was created and mapped: the program may make others.
  struct Seen {
    Window window;
    double created, mapped = -1;
  };
  std::vector<Seen> windows;
  bool pictured = false;
  const auto deadline = start + std::chrono::seconds(20);
  while (!pictured) {
    Clock::time_point seen;
    const auto e = x.next(deadline, seen);
    if (!e) {
      std::fprintf(stderr, "window_probe: no picture within 20 s\n");
      break;
    }
    if (e->type == CreateNotify && e->xcreatewindow.parent == root) {
      // Before the program can draw into it: SDL draws only once the program has a picture.
      XDamageCreate(x.dpy, e->xcreatewindow.window, XDamageReportRawRectangles);
      windows.push_back({e->xcreatewindow.window, ms_between(start, seen)});
    } else if (e->type == MapNotify) {
      for (auto& w : windows)
        if (w.window == e->xmap.window && w.mapped < 0) w.mapped = ms_between(start, seen);
    } else if (e->type == x.damage_event + XDamageNotify) {
      const auto& d = *reinterpret_cast<const XDamageNotifyEvent*>(&*e);
      if (x.pid_of(d.drawable) != pid) continue;
      const auto p = read_pixels(x, d.drawable, d.area.x, d.area.y, d.area.width, d.area.height);
      if (p && std::any_of(p->rgb.begin(), p->rgb.end(), [](std::uint32_t v) { return v != 0; })) {
        for (const auto& w : windows) {
          if (w.window != d.drawable) continue;
          report << "created " << w.created << "\nmapped " << w.mapped << "\n";
        }
        report << "first-picture " << ms_between(start, seen) << std::endl;
        pictured = true;
      }
    }
  }
  XCloseDisplay(x.dpy);
  x.dpy = nullptr;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// ---- keys ---------------------------------------------------------------------------------------

// The CPU time of all the threads of process `pid` so far, in nanoseconds.
std::uint64_t cpu_ns(long pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::uint64_t total = 0;
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  while (const dirent* t = readdir(dir)) {
    if (t->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + t->d_name + "/schedstat");
    std::uint64_t ns = 0;
    if (in >> ns) total += ns;
  }
  closedir(dir);
  return total;
}

std::optional<Window> window_of(X& x, long pid) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::optional<Window> found;
  if (!XQueryTree(x.dpy, DefaultRootWindow(x.dpy), &root, &parent, &children, &n)) return found;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a{};
    if (x.pid_of(children[i]) == pid && XGetWindowAttributes(x.dpy, children[i], &a) &&
        a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Presses or releases a key through XTEST; the moment the request left for the server.
Clock::time_point send_key(X& x, KeyCode key, bool down) {
  XTestFakeKeyEvent(x.dpy, key, down ? True : False, CurrentTime);
  const auto at = Clock::now();
  XFlush(x.dpy);
  return at;
}

// Reads the window's damage events until `done` says a damaged rectangle shows what is awaited,
// or `timeout` passes; the moment the event that showed it arrived.
template <typename Done>
std::optional<Clock::time_point> await_damage(X& x, Window w, Clock::duration timeout, Done done) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Clock::time_point seen;
    const auto e = x.next(deadline, seen);
    if (!e) return std::nullopt;
    if (e->type != x.damage_event + XDamageNotify) continue;
    const auto& d = *reinterpret_cast<const XDamageNotifyEvent*>(&*e);
    if (d.drawable != w) continue;
    if (done(d)) return seen;
  }
}

// Reads and drops events for `quiet`.
void drain(X& x, Clock::duration quiet) {
  const auto deadline = Clock::now() + quiet;
  Clock::time_point seen;
  while (x.next(deadline, seen)) {}
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int keys(long pid, int count) {
  X x;
  if (!x.open()) return 2;
  const auto w = window_of(x, pid);
  if (!w) {
    std::fprintf(stderr, "window_probe: no mapped window of process %ld\n", pid);
    return 2;
  }
  const KeyCode digit = XKeysymToKeycode(x.dpy, XK_2);
  const KeyCode backspace = XKeysymToKeycode(x.dpy, XK_BackSpace);
  XDamageCreate(x.dpy, *w, XDamageReportRawRectangles);
  drain(x, std::chrono::milliseconds(200));
  const auto prompt = read_window(x, *w);
  if (!prompt) {
    std::fprintf(stderr, "window_probe: cannot read the window's pixels\n");
    return 2;
  }
  const auto timeout = std::chrono::seconds(2);
  const auto settle = std::chrono::milliseconds(150);
  std::vector<double> latencies, cpus;
  for (int i = 1; i <= count; ++i) {
    const std::uint64_t cpu_before = cpu_ns(pid);
    const auto pressed = send_key(x, digit, true);
    const auto echoed = await_damage(x, *w, timeout, [&](const XDamageNotifyEvent& d) {
      const auto p = read_pixels(x, *w, d.area.x, d.area.y, d.area.width, d.area.height);
      return p && differs(*prompt, *p);
    });
    send_key(x, digit, false);
    drain(x, settle);
    const std::uint64_t cpu_after = cpu_ns(pid);
    if (!echoed) {
      std::fprintf(stderr, "window_probe: key %d: no echo within 2 s\n", i);
      return 1;
    }
    latencies.push_back(ms_between(pressed, *echoed));
    cpus.push_back(static_cast<double>(cpu_after - cpu_before) / 1e6);
    std::printf("key %d: echo after %.3f ms, %.3f ms of CPU\n", i, latencies.back(), cpus.back());

    // Backspace: the prompt as it was, before the next digit.
    send_key(x, backspace, true);
    const auto restored = await_damage(x, *w, timeout, [&](const XDamageNotifyEvent&) {
      const auto now = read_window(x, *w);
      return now && !differs(*prompt, *now);
    });
    send_key(x, backspace, false);
    drain(x, settle);
    if (!restored) {
      std::fprintf(stderr, "window_probe: key %d: Backspace did not restore the prompt\n", i);
      return 1;
    }
  }
  std::printf("echo latency over %d keys: median %.3f ms, worst %.3f ms\n", count,
              median(latencies), *std::max_element(latencies.begin(), latencies.end()));
  std::printf("echo CPU over %d keys: median %.3f ms, worst %.3f ms\n", count, median(cpus),
              *std::max_element(cpus.begin(), cpus.end()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "launch" && argc > 4 && std::strcmp(argv[3], "--") == 0)
    return launch(argv[2], argv + 4);
  if (mode == "keys" && argc == 4) return keys(std::atol(argv[2]), std::max(std::atoi(argv[3]), 1));
  std::fprintf(stderr,
               "usage: window_probe launch REPORT -- PROGRAM ARGS...\n"
               "       window_probe keys PID COUNT\n");
  return 2;
}
