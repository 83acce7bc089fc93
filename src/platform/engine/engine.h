// The engine: the scene, the frame loop, the clock and the app's state.
//
// One engine per process. Frame() runs one frame, in this order: platform services (window
// events, web request polling, platform completions), the OnStart of components not yet started,
// the per-frame callback of every live component, the frame tasks, the late-frame callback of
// every live component, then the release of what was destroyed. Tests call Frame(dt) with
// chosen deltas (the manual clock); the app calls Run(), which paces frames in real time.
// Main thread only, except PostToMainThread, WorkEnded and WakeMainThread.
//
// The task phase runs until it is idle: whenever a task went on, the waits that may end in the
// same frame (operations, child tasks) are tested again. A frame may also be given a settle
// time: while tasks wait on work in flight (transfers, reads and checks on the worker pool), the
// task phase waits for it, up to that long after the frame began, and takes up each result in
// the same frame. Run gives paced frames the first half of their period (the time a paced frame
// would otherwise sleep through); unpaced frames and Frame(dt) wait for nothing.
//
// Names in this layer are our own: taken from the host's own words for a thing ("a scene object",
// "player preferences") or plain nouns, never reproduced from another product's API. New classes
// and members follow the same rule.
#pragma once

#include <functional>
#include <string>

namespace eng {

enum class Reachability { None = 0, Mobile = 1,
                                 Local = 2 };

struct EngineOptions {
  std::string assetsPath;   // the app's built-in assets (no trailing '/')
  std::string dataPath;     // the writable data folder (no trailing '/')
  std::string versionName = "1.0.0";
  bool window = false;      // open an SDL window (else headless)
  int windowWidth = 1136;
  int windowHeight = 640;
  std::string windowTitle = "Zarvo";
};

struct RunLimits {
  int frames = 0;          // stop after this many frames (0: no limit)
  double seconds = 0;      // stop once game time reaches this (0: no limit)
  float fixedDelta = 0;    // advance the clock by this each frame (0: real elapsed time)
  bool unpaced = false;    // frames back to back, not held to the target frame rate
};

class Engine {
 public:
  // Makes the engine for this process (or a fresh one, after Shutdown). Binds the calling
  // thread as the main thread.
  static void Start(const EngineOptions& options);
  // Quit callbacks have run or not: destroys every object (OnDisable, OnDestroy), stops tasks,
  // services and the window, resets the clock. A later Start begins a fresh engine.
  static void Shutdown();
  static bool started();

  // One frame that advances the clock by `delta` seconds; its task phase may wait up to
  // `settleSeconds` (real time, from the frame's start) for work in flight that tasks wait on.
  static void Frame(float delta, double settleSeconds = 0);
  // Frames paced to the target frame rate until Quit() or a limit; then the quit callbacks.
  // Returns the number of frames run.
  static int Run(const RunLimits& limits = {});
  // Ends Run after the current frame. Outside Run, only marks the engine as quitting.
  static void Quit();
  static bool quitRequested();
  // Calls OnQuit on every live component (Run does this at its end).
  static void NotifyQuit();

  static int targetFrameRate();
  static void set_targetFrameRate(int fps);

  // Focus: calls OnFocus on every live component (window events call it too).
  static void SetFocus(bool focused);
  static bool focused();

  // Any thread: runs `fn` on the main thread at the start of the next frame. For the
  // platform's own completions; the host has its own queue.
  static void PostToMainThread(std::function<void()> fn);
  // A service called at the start of every frame (web polling, audio completions). Returns an
  // id for RemoveService.
  static int AddService(std::function<void()> fn);
  static void RemoveService(int id);

  // Work in flight that the task phase may wait for. A source of it (the web requests'
  // transfers): `poll` takes up what has finished and says whether anything is still in
  // flight; `wait` blocks up to the given seconds for activity or a WakeMainThread; `wake` (any
  // thread) ends such a wait. Returns an id for RemoveWorkSource.
  struct WorkSource {
    std::function<bool()> poll;
    std::function<void(double)> wait;
    std::function<void()> wake;
  };
  static int AddWorkSource(WorkSource source);
  static void RemoveWorkSource(int id);
  // A job handed to another thread whose result a task will wait for: WorkStarted when it is
  // handed over (main thread), WorkEnded once its result is there to take (any thread; wakes a
  // waiting task phase).
  static void WorkStarted();
  static void WorkEnded();
  // Any thread: ends a task phase's wait for work, so that it tests its waits again.
  static void WakeMainThread();

  static const EngineOptions& options();

  // Process-wide state outside the engine (singletons, pools, static settings) registers a
  // function that puts it back as a fresh process has it. Shutdown runs them, newest first,
  // after the scene is gone, and forgets them.
  static void AddResetHook(std::function<void()> fn);
};

// Facts about the app and the device.
class Application {
 public:
  static const std::string& builtinFolder();   // built-in assets, no trailing '/'
  static const std::string& dataFolder();    // writable data folder, no trailing '/'
  static const std::string& version();
  // Battery level from 0 to 1, or -1 when the machine has no battery.
  static float batteryLevel();
  static Reachability reachability();
};

}  // namespace eng
