// The window: the raster at 4:3, redrawn at most once a display frame when it changed, and the
// keys the window keeps for itself.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "machine/picture.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/window_image.h"

namespace dim {

class Window {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens the video subsystem and the window, N x (640 x 480) for `scale` N (default: the
  // largest that fits the desktop, at most 3), and shows `picture`. Nothing when there is no
  // display.
  static std::unique_ptr<Window> open(std::optional<int> scale, bool fullscreen,
                                      const Picture& picture);
  ~Window();  // the window closes and the video subsystem stops
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The keys the window keeps for itself, for the keyboard reader.
  static std::span<const HotKey> hot_keys();
  void act(WindowAction action);

  // A window event: true when it asks to close the window.
  bool on_event(const SDL_WindowEvent& e);

  // When the picture is next to be drawn: a frame period after the last drawing, if it changed
  // since (or the window needs drawing again).
  std::optional<Clock::time_point> next_redraw(const Picture& picture) const;
  void redraw_if_due(const Picture& picture, Clock::time_point now);
  void draw(const Picture& picture);

 private:
  Window(SDL_Window* window, SDL_Renderer* renderer);
  void toggle_fullscreen();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  WindowLayout texture_layout_{};
  std::uint64_t drawn_revision_ = 0;
  bool must_draw_ = true;
  Clock::duration frame_period_ = std::chrono::microseconds(16667);
  Clock::time_point last_draw_{};
};

}  // namespace dim
