/*
 * Checks which object ZEventContext reports as the source of an event, and how it passes on key
 * and modifier data. The fixture installs the context type, and SourceOf then dispatches a probe
 * event and reads the context from inside the listener. The source depends on the dispatcher: the
 * stage gives its touch target, a display object its owner, a list an answer based on the event's
 * data and on focus, and a plain component itself.
 */
#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"
#include "ui/components/z_event_context.h"

namespace Zarvo {
namespace {

class EventContextTest : public zarvo::test::EngineTest {
 protected:
  // Install comes after the base set-up and before a test creates a context, because the listener
  // in SourceOf expects to get a ZEventContext.
  void SetUp() override {
    EngineTest::SetUp();
    ZEventContext::Install();
  }

  // Dispatches `type` on `target` and returns what the listener saw as the source.
  gui::Object* SourceOf(gui::EventDispatcher& target, std::any data = {},
                         const gui::InputEvent* input = nullptr) {
    // A marker address that is never dereferenced. It keeps a source that was really null apart
    // from a listener that never stored one.
    gui::Object* seen = reinterpret_cast<gui::Object*>(1);
    bool called = false;
    int id = target.AddEventListener("probe", [&](gui::EventContext* context) {
      auto* ours = dynamic_cast<ZEventContext*>(context);
      // A failed assertion here returns only from the lambda; `called` then stays false, and the
      // check after the dispatch fails too.
      ASSERT_NE(ours, nullptr);
      called = true;
      seen = ours->source();
      // Copied out while the event is being dispatched. Without input the two members keep their
      // earlier values.
      if (input) {
        lastKey = ours->keyCode();
        lastMods = {ours->ctrlKey(), ours->altKey(), ours->shiftKey(), ours->isDoubleClick()};
      }
    });
    target.DispatchEvent("probe", std::move(data), input);
    // The listener captures locals by reference, so it must be gone before this method returns.
    target.RemoveEventListener("probe", id);
    EXPECT_TRUE(called);
    return seen;
  }
  int lastKey = -1;
  std::array<bool, 4> lastMods{};
};

TEST_F(EventContextTest, EveryNewContextIsTheHostsOwn) {
  auto context = gui::EventContext::Get();
  EXPECT_NE(dynamic_cast<ZEventContext*>(context.get()), nullptr);
  // A context that never dispatched has no initiator, so no source and no input data.
  auto* ours = static_cast<ZEventContext*>(context.get());
  EXPECT_EQ(ours->source(), nullptr);
  EXPECT_EQ(ours->keyCode(), 0);
  EXPECT_FALSE(ours->ctrlKey() || ours->altKey() || ours->shiftKey() || ours->isDoubleClick());
  // `ours` points into this context and must not be used once it is handed back.
  gui::EventContext::Return(std::move(context));
}

TEST_F(EventContextTest, SourceOfTheStageIsTheCurrentTouchTarget) {
  auto root = gui::Stage::Inst();
  auto button = gui::New<gui::Graph>();
  button->DrawRect(100, 100, 0, gui::Color::White(), gui::Color::White());
  button->SetPosition(200, 200);
  root->AddChild(button);
  // The button covers 200 to 300 on both axes, so this point hits it and (10, 10) below misses it.
  root->OnPointerMove(250, 250);
  ASSERT_EQ(root->touchTarget(), button.get());
  EXPECT_EQ(SourceOf(*root), button.get());
  root->OnPointerMove(10, 10);
  EXPECT_EQ(SourceOf(*root), root->touchTarget());
}

TEST_F(EventContextTest, SourceOfADisplayObjectIsItsOwner) {
  auto graph = gui::New<gui::Graph>();
  EXPECT_EQ(SourceOf(*graph->displayObject()), graph.get());
}

// Both children of the item cover the area around (10, 10), with `front` added last and so drawn
// on top. That lets the test switch the expected source from one to the other through touchability
// alone.
TEST_F(EventContextTest, SourceOfAListFollowsItsData) {
  auto root = gui::Stage::Inst();
  auto list = gui::New<gui::List>();
  list->SetSize(300, 300);
  root->AddChild(list);
  auto item = gui::New<gui::Component>();
  item->SetSize(300, 100);
  auto hidden = gui::New<gui::Graph>();
  hidden->DrawRect(300, 100, 0, gui::Color::White(), gui::Color::White());
  auto front = gui::New<gui::Graph>();
  front->DrawRect(50, 50, 0, gui::Color::White(), gui::Color::White());
  item->AddChild(hidden);
  item->AddChild(front);
  list->AddChild(item);

  EXPECT_EQ(SourceOf(*list), nullptr);  // no data
  // No child is focused yet: the list itself.
  root->OnPointerMove(1000, 600);
  EXPECT_EQ(SourceOf(*list, std::shared_ptr<gui::Object>(item)), list.get());
  // The pointer over `front`: the last focused, touchable child on the stage.
  root->OnPointerMove(10, 10);
  ASSERT_TRUE(front->focused());
  EXPECT_EQ(SourceOf(*list, std::shared_ptr<gui::Object>(item)), front.get());
  // With `front` out of the running, the larger graph beneath it is the remaining match under the
  // pointer.
  front->set_touchable(false);
  root->OnPointerMove(12, 12);
  EXPECT_EQ(SourceOf(*list, std::shared_ptr<gui::Object>(item)), hidden.get());
  // Data that is a UI object but not a component: that object.
  auto plain = gui::New<gui::Graph>();
  EXPECT_EQ(SourceOf(*list, std::shared_ptr<gui::Object>(plain)), plain.get());
}

TEST_F(EventContextTest, SourceOfAnyOtherObjectIsItself) {
  auto component = gui::New<gui::Component>();
  EXPECT_EQ(SourceOf(*component), component.get());
}

TEST_F(EventContextTest, InputDataComesFromTheEvent) {
  auto component = gui::New<gui::Component>();
  gui::InputEvent input;
  input.keyCode = 13;
  input.ctrl = true;
  input.shift = true;
  input.isDoubleClick = true;
  SourceOf(*component, {}, &input);
  EXPECT_EQ(lastKey, 13);
  // The order is that of SourceOf: ctrl, alt, shift, double click.
  EXPECT_EQ(lastMods, (std::array<bool, 4>{true, false, true, true}));
  // Resetting the whole event clears the key code as well, hence the 0 expected below.
  input = {};
  input.alt = true;
  SourceOf(*component, {}, &input);
  EXPECT_EQ(lastKey, 0);
  EXPECT_EQ(lastMods, (std::array<bool, 4>{false, true, false, false}));
}

}  // namespace
}  // namespace Zarvo
