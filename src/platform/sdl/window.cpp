#include "platform/sdl/window.h"

namespace dim {

namespace {

// The keys the window keeps: Alt+Enter switches between the window and the full screen.
constexpr HotKey kHotKeys[] = {
    {SDL_SCANCODE_RETURN, KMOD_ALT, WindowAction::ToggleFullScreen},
    {SDL_SCANCODE_KP_ENTER, KMOD_ALT, WindowAction::ToggleFullScreen},
};

// SDL falls back on drivers that show nothing (offscreen, dummy) when there is no display; they
// count as a display only when asked for by name.
bool shows_nothing_unasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
         !(asked && SDL_strcasecmp(asked, driver) == 0);
}

}  // namespace

std::span<const HotKey> Window::hot_keys() { return kHotKeys; }

std::unique_ptr<Window> Window::open(std::optional<int> scale, bool fullscreen,
                                     const Picture& picture) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  if (shows_nothing_unasked()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  int n = scale.value_or(0);
  if (n <= 0) {
    SDL_Rect usable{};
    n = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? default_window_scale(usable.w, usable.h) : 1;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow("Dimmelborg", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       n * kScreenWidth, n * kScreenWidth * 3 / 4, flags);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window(window, renderer));
  w->draw(picture);
  return w;
}

Window::Window(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {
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
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::act(WindowAction action) {
  switch (action) {
    case WindowAction::None: break;
    case WindowAction::ToggleFullScreen: toggle_fullscreen(); break;
  }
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
  return false;
}

std::optional<Window::Clock::time_point> Window::next_redraw(const Picture& picture) const {
  if (!must_draw_ && picture.revision == drawn_revision_) return std::nullopt;
  return last_draw_ + frame_period_;
}

void Window::redraw_if_due(const Picture& picture, Clock::time_point now) {
  const auto due = next_redraw(picture);
  if (due && now >= *due) draw(picture);
}

void Window::draw(const Picture& picture) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return;
  const WindowLayout layout = window_layout(w, h);
  if (!texture_ || layout.scale_x != texture_layout_.scale_x ||
      layout.scale_y != texture_layout_.scale_y) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 layout.image_width(), layout.image_height());
    if (!texture_) return;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);  // only the remainder is smoothed
  }
  texture_layout_ = layout;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
  render_window_image(picture, layout.scale_x, layout.scale_y, static_cast<std::uint32_t*>(pixels),
                      static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
  SDL_UnlockTexture(texture_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dest{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  SDL_RenderPresent(renderer_);
  drawn_revision_ = picture.revision;
  must_draw_ = false;
  last_draw_ = Clock::now();
}

}  // namespace dim
