#include "platform/sdl/window.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "os/files.h"
#include "os/local_time.h"
#include "os/translate.h"

#include "platform/sdl/screenshot.h"
#include "platform/sdl/sdl_subsystems.h"
#include "platform/sdl/window_icon.h"

namespace dim {

namespace {

// ---- The window's own keys: each is a key the program never sees.
constexpr HotKey kHotKeys[] = {
    // Alt+Enter switches between the window and the full screen.
    {SDL_SCANCODE_RETURN, KMOD_ALT, WindowAction::ToggleFullScreen},
    {SDL_SCANCODE_KP_ENTER, KMOD_ALT, WindowAction::ToggleFullScreen},
    // Alt with the grey editing and cursor keys, which the line editor drops (the key pad's are
    // left alone: with Alt they type a character by its code on a PC).
    {SDL_SCANCODE_INSERT, KMOD_ALT, WindowAction::Screenshot},
    {SDL_SCANCODE_DELETE, KMOD_ALT, WindowAction::ToggleMute},
    {SDL_SCANCODE_UP, KMOD_ALT, WindowAction::VolumeUp},
    {SDL_SCANCODE_DOWN, KMOD_ALT, WindowAction::VolumeDown},
    {SDL_SCANCODE_HOME, KMOD_ALT, WindowAction::NextMonitor},
};

constexpr char kTitle[] = "Dimmelborg";

// The title the monitor key shows.
std::string monitor_title(Monitor m) {
  switch (m) {
    case Monitor::Green: return tr("monitor: green");
    case Monitor::Amber: return tr("monitor: amber");
    case Monitor::White: return tr("monitor: white");
    default: return tr("monitor: colour");
  }
}
// The smallest window: the picture at scale 1, at the 4:3 it is shown at.
constexpr int kMinimumWidth = kScreenWidth;
constexpr int kMinimumHeight = kScreenWidth * 3 / 4;
constexpr auto kMessageTime = std::chrono::seconds(4);

// SDL falls back on drivers that show nothing (offscreen, dummy) when there is no display; they
// count as a display only when asked for by name.
bool shows_nothing_unasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
         !(asked && SDL_strcasecmp(asked, driver) == 0);
}

// Whether this machine may have a graphics card to render with: a render node it can use, and
// no request for software rendering.
bool graphics_card_likely() {
  const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && SDL_strcmp(software, "0") != 0) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("renderD", 0) == 0 && os::may_read_and_write(it->path().string())) return true;
  }
  return false;
}

// Whether a renderer draws on the processor after all: SDL's software renderer, or OpenGL on a
// software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool renders_in_software(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return true;
  const std::string s(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (s.find(soft) != std::string::npos) return true;
  return false;
}

// A renderer, where one is wanted: asked for by name (SDL_RENDER_DRIVER), or a graphics card
// that does not render in software.
SDL_Renderer* make_renderer(SDL_Window* window) {
  const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
  if (asked && *asked) return SDL_CreateRenderer(window, -1, 0);
  if (!graphics_card_likely()) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (r && renders_in_software(r)) {
    SDL_DestroyRenderer(r);
    r = nullptr;
  }
  return r;
}

WindowImage::Format format_of(const SDL_PixelFormat& f) {
  auto shift_of = [](Uint32 mask) {
    int shift = 0;
    while (mask && !(mask & 1u)) {
      mask >>= 1;
      ++shift;
    }
    return shift;
  };
  return {.red_shift = shift_of(f.Rmask),
          .green_shift = shift_of(f.Gmask),
          .blue_shift = shift_of(f.Bmask),
          .opaque = f.Amask};
}

bool eight_bit_channels(const SDL_PixelFormat& f) {
  return f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0;
}

}  // namespace

std::span<const HotKey> Window::hot_keys() { return kHotKeys; }

std::unique_ptr<Window> Window::open(const WindowOptions& start, std::string* why) {
  const auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return nullptr;
  };
  if (!init_sdl_subsystem(SDL_INIT_VIDEO)) return fail(tr("there is no display"));
  if (shows_nothing_unasked()) {
    quit_sdl_subsystem(SDL_INIT_VIDEO);
    return fail(tr("there is no display"));
  }
  int width = 0, height = 0;
  if (start.scale) {
    width = *start.scale * kScreenWidth;
    height = *start.scale * kScreenWidth * 3 / 4;
  } else if (start.size) {
    width = std::max(start.size->width, kMinimumWidth);
    height = std::max(start.size->height, kMinimumHeight);
  } else {
    SDL_Rect usable{};
    const int n =
        SDL_GetDisplayUsableBounds(0, &usable) == 0 ? default_window_scale(usable.w, usable.h) : 1;
    width = n * kScreenWidth;
    height = n * kScreenWidth * 3 / 4;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (start.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, flags);
  // Said before the subsystem stops, which clears it.
  const auto refused = [&] {
    return tr("the display refused a window of {1}x{2} ({3})",
              {std::to_string(width), std::to_string(height), SDL_GetError()});
  };
  if (!window) {
    const std::string reason = refused();
    quit_sdl_subsystem(SDL_INIT_VIDEO);
    return fail(reason);
  }
  SDL_SetWindowMinimumSize(window, kMinimumWidth, kMinimumHeight);
  set_window_icon(window);  // the key of the victory, for the window's frame and the task bar
  SDL_Renderer* renderer = make_renderer(window);
  if (!renderer) {
    // Drawn by the window itself: the window's surface must be there and of 8-bit channels.
    const SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || !eight_bit_channels(*surface->format)) {
      renderer = SDL_CreateRenderer(window, -1, 0);
      if (!renderer) {
        const std::string reason = refused();
        SDL_DestroyWindow(window);
        quit_sdl_subsystem(SDL_INIT_VIDEO);
        return fail(reason);
      }
    }
  }
  return std::unique_ptr<Window>(new Window(window, renderer, start));
}

Window::Window(SDL_Window* window, SDL_Renderer* renderer, const WindowOptions& start)
    : window_(window),
      renderer_(renderer),
      monitor_(start.monitor),
      screenshot_dir_(start.screenshot_dir) {
  SDL_GetWindowSize(window_, &windowed_width_, &windowed_height_);
  if (start.fullscreen) {  // the size it comes back to out of full screen
    if (start.scale) {
      windowed_width_ = *start.scale * kScreenWidth;
      windowed_height_ = *start.scale * kScreenWidth * 3 / 4;
    } else if (start.size) {
      windowed_width_ = std::max(start.size->width, kMinimumWidth);
      windowed_height_ = std::max(start.size->height, kMinimumHeight);
    }
  }
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    frame_period_ = std::chrono::microseconds(1'000'000 / mode.refresh_rate);
  // The mouse plays no part; its motion would only wake the waits.
  for (const Uint32 t : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL})
    SDL_EventState(t, SDL_IGNORE);
  SDL_StartTextInput();
}

Window::~Window() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  quit_sdl_subsystem(SDL_INIT_VIDEO);
}

void Window::act(WindowAction action, const Picture& picture) {
  switch (action) {
    case WindowAction::ToggleFullScreen: toggle_fullscreen(); break;
    case WindowAction::Screenshot: screenshot(picture); break;
    case WindowAction::NextMonitor:
      monitor_ = next_monitor(monitor_);
      must_draw_ = true;
      say(monitor_title(monitor_));
      break;
    default: break;  // the sound's: the machine's to do
  }
}

void Window::say(const std::string& message) {
  SDL_SetWindowTitle(window_, (std::string(kTitle) + " - " + message).c_str());
  title_until_ = Clock::now() + kMessageTime;
}

Window::State Window::state() const {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  // Not remembered smaller than the window can be, where the window manager let it shrink.
  return {std::max(windowed_width_, kMinimumWidth), std::max(windowed_height_, kMinimumHeight),
          full};
}

void Window::screenshot(const Picture& picture) {
  const std::tm local = os::local_time(std::time(nullptr));
  const auto path = screenshot_dir_.empty()
                        ? std::nullopt
                        : save_screenshot(screenshot_dir_, picture,
                                          shown_colours(picture.colours, monitor_), local);
  say(path ? tr("screenshot saved: {1}", {*path})
           : tr("no screenshot: cannot write into {1}",
                {screenshot_dir_.empty() ? tr("a pictures folder") : screenshot_dir_}));
}

void Window::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  must_draw_ = true;
}

bool Window::on_event(const SDL_WindowEvent& e) {
  if (e.event == SDL_WINDOWEVENT_CLOSE) return true;
  if (e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    must_draw_ = true;
  if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
      !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    windowed_width_ = e.data1;
    windowed_height_ = e.data2;
  }
  return false;
}

// ---- Drawing ----------------------------------------------------------------------------------

std::optional<Window::Clock::time_point> Window::next_redraw(const Picture& picture,
                                                             Activity activity) const {
  const auto picture_due = picture_redraw(picture, activity);
  if (!title_until_) return picture_due;
  return picture_due ? std::min(*picture_due, *title_until_) : *title_until_;
}

std::optional<Window::Clock::time_point> Window::picture_redraw(const Picture& picture,
                                                                Activity activity) const {
  if (!must_draw_ && picture.revision == drawn_revision_) return std::nullopt;
  // The first picture is drawn as soon as the program waits: nothing came before it.
  const auto earliest = ever_drawn_ ? last_draw_ + frame_period_ : Clock::time_point{};
  if (activity == Activity::Waiting || !undrawn_since_) return earliest;
  // While the program runs, pictures in the making (a cleared screen before its text) are not
  // shown unless they stand for a frame.
  return std::max(earliest, *undrawn_since_ + frame_period_);
}

void Window::redraw_if_due(const Picture& picture, Activity activity, Clock::time_point now) {
  if (title_until_ && now >= *title_until_) {
    SDL_SetWindowTitle(window_, kTitle);
    title_until_.reset();
  }
  if (!must_draw_ && picture.revision == drawn_revision_) return;
  if (!undrawn_since_) {
    undrawn_since_ = now;
    if (activity == Activity::Computing) return;
  }
  const auto due = picture_redraw(picture, activity);
  if (due && now >= *due) draw(picture);
}

void Window::draw(const Picture& picture) {
  if (monitor_ == Monitor::Colour) return draw_as_shown(picture);
  monitored_ = picture;
  monitored_.colours = shown_colours(picture.colours, monitor_);
  draw_as_shown(monitored_);
}

void Window::draw_as_shown(const Picture& picture) {
  const bool done = renderer_ ? draw_texture(picture) : draw_surface(picture);
  if (!done) return;
  drawn_revision_ = picture.revision;
  must_draw_ = false;
  ever_drawn_ = true;
  undrawn_since_.reset();
  last_draw_ = Clock::now();
}

bool Window::draw_surface(const Picture& picture) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a change of size
  if (!surface || !eight_bit_channels(*surface->format)) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const auto spans =
      image_.draw(picture, static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h,
                  static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t),
                  format_of(*surface->format), must_draw_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (spans.empty()) return true;
  std::vector<SDL_Rect> rects;
  rects.reserve(spans.size());
  for (const auto& s : spans) rects.push_back({0, s.first, surface->w, s.end - s.first});
  return SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0;
}

bool Window::draw_texture(const Picture& picture) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return false;
  const WindowLayout layout = window_layout(w, h);
  bool all = must_draw_;
  if (!texture_ || layout.scale_x != texture_layout_.scale_x ||
      layout.scale_y != texture_layout_.scale_y) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 layout.image_width(), layout.image_height());
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);  // only the remainder is smoothed
    all = true;
  }
  texture_layout_ = layout;
  // The raster rows that changed since the texture was filled: only they are sent.
  int first = 0, end = kScreenHeight;
  if (!all && picture.colours == texture_picture_.colours) {
    auto row = [](const Picture& p, int y) {
      return p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    };
    while (first < end &&
           std::equal(row(picture, first), row(picture, first + 1), row(texture_picture_, first)))
      ++first;
    while (end > first &&
           std::equal(row(picture, end - 1), row(picture, end), row(texture_picture_, end - 1)))
      --end;
  }
  if (first < end) {
    const SDL_Rect rows{0, first * layout.scale_y, layout.image_width(),
                        (end - first) * layout.scale_y};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &pixels, &pitch) != 0) return false;
    render_window_image(picture, layout.scale_x, layout.scale_y,
                        static_cast<std::uint32_t*>(pixels),
                        static_cast<std::size_t>(pitch) / sizeof(std::uint32_t), first, end);
    SDL_UnlockTexture(texture_);
    texture_picture_ = picture;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dest{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  return true;
}

}  // namespace dim
