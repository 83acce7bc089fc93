// The app's window (SDL2), when the engine was started with one. Headless otherwise: no window,
// and sdl() is null. Events are pumped at the start of every frame: quit requests end the run,
// focus changes reach the components, and every event goes to the listeners (the UI toolkit
// takes mouse and touch input from here). Main thread only.
#pragma once

#include <functional>

struct SDL_Window;
union SDL_Event;

namespace eng {

class Window {
 public:
  static SDL_Window* sdl();
  static bool open() { return sdl() != nullptr; }
  static int width();
  static int height();
  static int AddEventListener(std::function<void(const SDL_Event&)> listener);
  static void RemoveEventListener(int id);

 private:
  friend class Engine;
  static bool Open(int width, int height, const char* title);
  static void Close();
  static void PumpEvents();
};

}  // namespace eng
