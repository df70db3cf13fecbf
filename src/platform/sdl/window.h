// The window: the raster at 4:3, drawn when the program waits (at most once a display frame),
// and the keys the window keeps for itself.
//
// Where the graphics card does the scaling, the raster goes up as a texture and only its rows
// that changed are sent. Everywhere else (no graphics card, a software rasteriser, remote
// desktops, most virtual machines) the window draws its pixels itself at the window's exact
// size, without a rendering context, and sends the rows that changed.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "machine/picture.h"
#include "platform/sdl/keyboard.h"
#include "platform/sdl/monitor.h"
#include "platform/sdl/window_image.h"
#include "platform/sdl/window_options.h"

namespace dim {

class Window {
 public:
  using Clock = std::chrono::steady_clock;

  // What the program is doing when the window may draw.
  enum class Activity : std::uint8_t {
    Waiting,   // it waits: a changed picture is drawn at once (a frame after the last drawing)
    Computing  // it runs: a changed picture is drawn once it has stood undrawn for a frame
  };

  // Opens the video subsystem and the window, N x (640 x 480) for `scale` N (else the given
  // size, else the largest N that fits the desktop, at most 3), with its icon. Nothing is drawn
  // until the program first has a picture to show. Nothing when there is no display, or when
  // the display refuses the window; `why` then says which, for the user.
  static std::unique_ptr<Window> open(const WindowOptions& start, std::string* why = nullptr);
  ~Window();  // the window closes and the video subsystem stops
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // ---- The window's own keys
  // The table of keys the window keeps for itself, for the keyboard reader; act() does what
  // one of them asks.
  static std::span<const HotKey> hot_keys();
  // The window's own actions: full screen, the screenshot (of `picture`), the monitor.
  void act(WindowAction action, const Picture& picture);
  // A message in the title for a few seconds ("Dimmelborg - volume 60").
  void say(const std::string& message);

  // The size out of full screen, and whether the window is in full screen now.
  struct State {
    int width, height;
    bool fullscreen;
  };
  State state() const;

  // A window event: true when it asks to close the window.
  bool on_event(const SDL_WindowEvent& e);

  // ---- Drawing
  // When the picture is next to be drawn, if it changed since the last drawing, or the title
  // is to be the window's name again.
  std::optional<Clock::time_point> next_redraw(const Picture& picture, Activity activity) const;
  void redraw_if_due(const Picture& picture, Activity activity, Clock::time_point now);

 private:
  Window(SDL_Window* window, SDL_Renderer* renderer, const WindowOptions& start);
  void toggle_fullscreen();
  void screenshot(const Picture& picture);
  std::optional<Clock::time_point> picture_redraw(const Picture& picture, Activity activity) const;
  void draw(const Picture& picture);
  void draw_as_shown(const Picture& picture);
  bool draw_surface(const Picture& picture);
  bool draw_texture(const Picture& picture);

  SDL_Window* window_;
  SDL_Renderer* renderer_;  // null: the window draws its surface itself
  SDL_Texture* texture_ = nullptr;
  WindowLayout texture_layout_{};
  Picture texture_picture_{};  // what the texture holds
  WindowImage image_;          // the surface's picture

  std::uint64_t drawn_revision_ = 0;
  bool must_draw_ = true;  // everything, whatever changed
  bool ever_drawn_ = false;
  Clock::duration frame_period_ = std::chrono::microseconds(16667);
  Clock::time_point last_draw_{};
  std::optional<Clock::time_point> undrawn_since_;  // when a change not yet drawn was seen

  Monitor monitor_;
  Picture monitored_{};  // the picture in the monitor's colours, when they are not the exact ones
  std::string screenshot_dir_;
  int windowed_width_ = 0, windowed_height_ = 0;
  std::optional<Clock::time_point> title_until_;  // when a message in the title ends
};

}  // namespace dim
