#include <SDL.h>

#include <cstring>
#include <map>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/window.h"

namespace eng {
namespace {
SDL_Window* g_window = nullptr;
std::map<int, std::function<void(const SDL_Event&)>> g_listeners;
int g_nextId = 1;
bool g_videoInit = false;
}  // namespace

SDL_Window* Window::sdl() { return g_window; }

int Window::width() {
  int w = 0, h = 0;
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  return w;
}

int Window::height() {
  int w = 0, h = 0;
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  return h;
}

int Window::AddEventListener(std::function<void(const SDL_Event&)> listener) {
  g_listeners[g_nextId] = std::move(listener);
  return g_nextId++;
}

void Window::RemoveEventListener(int id) { g_listeners.erase(id); }

bool Window::Open(int width, int height, const char* title) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Log::Error(std::string("window: SDL video failed: ") + SDL_GetError());
    return false;
  }
  g_videoInit = true;
  // Without a display (SDL's offscreen or dummy driver) there is no GPU to draw with: draw in
  // software into the window's own pixels. Left alone, SDL would probe OpenGL (it loads Mesa
  // through EGL for a test window and a GL renderer), which is slow, and Mesa keeps allocations
  // it never frees when SDL unloads it. The environment's SDL_* variables still win.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  }
  g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!g_window) {
    Log::Error(std::string("window: cannot open: ") + SDL_GetError());
    return false;
  }
  return true;
}

void Window::Close() {
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  g_listeners.clear();
  if (g_videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_videoInit = false;
}

void Window::PumpEvents() {
  if (!g_window) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) Engine::Quit();
    if (e.type == SDL_WINDOWEVENT) {
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Engine::SetFocus(true);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Engine::SetFocus(false);
    }
    auto listeners = g_listeners;  // a listener may remove itself
    for (auto& [id, fn] : listeners) fn(e);
  }
}

}  // namespace eng
