/*
 * Keeps each dispatcher's listeners in the order they were added and runs them with an
 * EventContext borrowed from one shared pool. Both ways of sending an event fill a context, run
 * the listeners and hand it back, reading the prevented flag first because the return clears it.
 * Removing a listener both marks it and erases it from the list: the mark is what a call already
 * under way sees, since it walks its own copy of the list.
 */
#include "platform/toolkit/events.h"

#include <algorithm>

#include "platform/toolkit/object.h"
#include "platform/toolkit/toolkit_internal.h"

namespace gui {
namespace {

struct ContextPool {
  std::vector<std::unique_ptr<EventContext>> free;
  EventContext::Factory factory;
};

ContextPool& Pool() {
  static ContextPool pool;
  return pool;
}

}  // namespace

std::shared_ptr<Object> EventContext::dataObject() const {
  // The cast matches the exact type only: data holding a shared_ptr to a derived class gives null
  // here.
  if (auto* p = std::any_cast<std::shared_ptr<Object>>(&_data)) return *p;
  return nullptr;
}

void EventContext::Clear() {
  _type.clear();
  _sender = nullptr;
  _initiator = nullptr;
  _input = {};
  _hasInput = false;
  _data.reset();
  _stopped = false;
  _defaultPrevented = false;
}

void EventContext::set_factory(Factory factory) {
  detail::EnsureResetHook();
  // Contexts made by the old factory would be of the old class: drop them.
  Pool().free.clear();
  Pool().factory = std::move(factory);
}

// An event sent from inside a listener finds the outer context still out of the pool and gets
// another, so the pool grows with the nesting depth.
std::unique_ptr<EventContext> EventContext::Get() {
  auto& pool = Pool();
  if (!pool.free.empty()) {
    auto c = std::move(pool.free.back());
    pool.free.pop_back();
    return c;
  }
  if (pool.factory) {
    if (auto c = pool.factory()) return c;
  }
  return std::make_unique<EventContext>();
}

void EventContext::Return(std::unique_ptr<EventContext> context) {
  if (!context) return;
  // Cleared now and not at the next use, so that a pooled context keeps no object alive through
  // its data.
  context->Clear();
  Pool().free.push_back(std::move(context));
}

size_t EventContext::pooledCount() { return Pool().free.size(); }

int EventDispatcher::AddEventListener(const std::string& type, EventCallback callback, ListenerKey key) {
  if (!key.empty()) {
    for (auto& l : _listeners)
      if (!l->removed && l->type == type && l->key == key) return l->id;
  }
  auto l = std::make_shared<Listener>();
  l->id = _nextId++;
  l->type = type;
  l->callback = std::move(callback);
  l->key = key;
  _listeners.push_back(std::move(l));
  return _listeners.back()->id;
}

void EventDispatcher::RemoveEventListener(const std::string& type, int id) {
  for (auto& l : _listeners)
    if (l->type == type && l->id == id) l->removed = true;
  std::erase_if(_listeners, [](auto& l) { return l->removed; });
}

void EventDispatcher::RemoveEventListener(const std::string& type, const ListenerKey& key) {
  // Listeners added without a key all hold equal empty keys, so without this test an empty key
  // would remove each of them for the type.
  if (key.empty()) return;
  for (auto& l : _listeners)
    if (l->type == type && l->key == key) l->removed = true;
  std::erase_if(_listeners, [](auto& l) { return l->removed; });
}

void EventDispatcher::RemoveEventListeners(const std::string& type) {
  for (auto& l : _listeners)
    if (l->type == type) l->removed = true;
  std::erase_if(_listeners, [](auto& l) { return l->removed; });
}

void EventDispatcher::RemoveEventListeners() {
  for (auto& l : _listeners) l->removed = true;
  _listeners.clear();
}

bool EventDispatcher::hasEventListeners(const std::string& type) const {
  return listenerCount(type) > 0;
}

size_t EventDispatcher::listenerCount(const std::string& type) const {
  return std::count_if(_listeners.begin(), _listeners.end(),
                       [&](auto& l) { return !l->removed && l->type == type; });
}

void EventDispatcher::CallListeners(EventContext* context) {
  // A snapshot: listeners added now wait for the next event; removed ones are skipped.
  std::vector<std::shared_ptr<Listener>> snapshot;
  for (auto& l : _listeners)
    if (l->type == context->_type) snapshot.push_back(l);
  context->_sender = this;
  // The snapshot's shared_ptr keeps a callback alive even when it removes its own listener.
  for (auto& l : snapshot) {
    if (l->removed) continue;
    l->callback(context);
  }
}

bool EventDispatcher::DispatchEvent(const std::string& type, std::any data, const InputEvent* input) {
  if (!hasEventListeners(type)) return false;
  auto context = EventContext::Get();
  context->_type = type;
  context->_initiator = this;
  context->_data = std::move(data);
  if (input) {
    context->_input = *input;
    context->_hasInput = true;
  }
  CallListeners(context.get());
  bool prevented = context->_defaultPrevented;
  EventContext::Return(std::move(context));
  return prevented;
}

bool EventDispatcher::BubbleEvent(const std::string& type, std::any data, const InputEvent* input) {
  // The chain is taken first and kept alive: a listener may remove an object from its parent.
  std::vector<EventDispatcher*> chain;
  std::vector<std::shared_ptr<Object>> keep;
  for (EventDispatcher* d = this; d; d = d->bubbleParent()) {
    chain.push_back(d);
    // Only objects owned by a shared_ptr can be held; for another dispatcher the chain has just
    // the raw pointer, so it must outlive the walk.
    if (auto* o = dynamic_cast<Object*>(d))
      if (auto held = o->weak_from_this().lock()) keep.push_back(std::move(held));
  }
  auto context = EventContext::Get();
  context->_type = type;
  context->_initiator = this;
  context->_data = std::move(data);
  if (input) {
    context->_input = *input;
    context->_hasInput = true;
  }
  for (EventDispatcher* d : chain) {
    d->CallListeners(context.get());
    // Tested between dispatchers: in a chain of button, panel and root, a stop in the panel still
    // runs the panel's other listeners but not the root's.
    if (context->_stopped) break;
  }
  bool prevented = context->_defaultPrevented;
  EventContext::Return(std::move(context));
  return prevented;
}

}  // namespace gui
