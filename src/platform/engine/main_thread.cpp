/*
 * Keeps one atomic thread id: the static-initialising thread's until BindMainThread replaces it.
 */
#include "platform/engine/main_thread.h"

#include <atomic>
#include <thread>

namespace eng {
namespace {
std::atomic<std::thread::id> g_main{std::this_thread::get_id()};
}

bool IsMainThread() { return std::this_thread::get_id() == g_main.load(); }
void BindMainThread() { g_main.store(std::this_thread::get_id()); }

}  // namespace eng
