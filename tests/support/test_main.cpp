// The main of every test program: a headless process (no display, dummy audio) whose engine log
// stays quiet on stderr unless ZARVO_TEST_VERBOSE is set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/log.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("ZARVO_TEST_VERBOSE")) eng::Log::set_quiet(eng::Log::Quiet::Yes);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
