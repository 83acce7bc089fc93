// Text input: the editing rules (a table of edits), and a real input on the stage taking the
// focus, keys and typed text, with its events; SDL's own text and key events through a window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/window.h"
#include "platform/toolkit/edit_buffer.h"
#include "platform/toolkit/toolkit.h"
#include "support/engine_fixture.h"

namespace {

using zarvo::test::EngineTest;

// One edit: a kind and, for typing, the text typed.
enum class Op { Type, Back, Del, Left, Right, ShiftLeft, ShiftRight, Home, End, ShiftHome, ShiftEnd, All };
// The steps of a case run in order on one buffer. The text is read for Type alone; other kinds
// leave it empty.
struct Step {
  Op op;
  std::string text;
};

// Caret and selection are given in characters, though the buffer counts bytes. Without a selection
// both of its ends equal the caret.
struct EditCase {
  const char* name;
  std::string start;   // the text; the caret at its end
  std::vector<Step> steps;
  std::string expected;
  size_t caret;        // characters
  size_t selStart, selEnd;
  bool multiline = false;
  // 0 sets no limit, and an empty restrict lets all characters through apart from those the buffer
  // itself drops.
  size_t maxLength = 0;
  std::string restrict;
};

// Turns a byte offset into a count of characters by measuring the text before it. The offset must
// lie on a character boundary. In "价€" byte 3 gives 1, as the first character takes three bytes.
size_t Chars(const std::string& s, size_t bytes) { return gui::EditBuffer::Length(s.substr(0, bytes)); }

TEST(EditBufferTest, EditsFollowTheRules) {
  // Two rows worth tracing. In the full input, Shift+Left selects "e"; replacing it frees one
  // place of the five, so "XY" is cut to "X" and the text is "abcdX". In the last row the caret
  // starts at 5, Home takes it to 3, Left over the line break to 2, and Home to 0; Shift+End then
  // selects 0..2 and stops before the break.
  const EditCase cases[] = {
      {"types at the caret", "ab", {{Op::Left, ""}, {Op::Type, "X"}}, "aXb", 2, 2, 2},
      {"backspace and delete", "abcd", {{Op::Left, ""}, {Op::Left, ""}, {Op::Back, ""}, {Op::Del, ""}}, "ad", 1, 1, 1},
      {"backspace at the start does nothing", "ab", {{Op::Home, ""}, {Op::Back, ""}}, "ab", 0, 0, 0},
      {"delete at the end does nothing", "ab", {{Op::Del, ""}}, "ab", 2, 2, 2},
      {"a selection is replaced", "hello", {{Op::ShiftLeft, ""}, {Op::ShiftLeft, ""}, {Op::Type, "p!"}}, "help!", 5, 5, 5},
      {"select all and delete", "hello", {{Op::All, ""}, {Op::Del, ""}}, "", 0, 0, 0},
      {"shift-home selects to the line start", "one\ntwo", {{Op::ShiftHome, ""}}, "one\ntwo", 4, 4, 7, true},
      {"a left arrow collapses a selection to its start", "abcd", {{Op::ShiftLeft, ""}, {Op::ShiftLeft, ""}, {Op::Left, ""}}, "abcd", 2, 2, 2},
      {"moves step over whole characters", "价格€", {{Op::Left, ""}, {Op::Back, ""}}, "价€", 1, 1, 1},
      {"single line drops line breaks", "", {{Op::Type, "a\nb\r\nc"}}, "abc", 3, 3, 3},
      {"multi line keeps them (CR as LF)", "", {{Op::Type, "a\r\nb"}}, "a\n\nb", 4, 4, 4, true},
      {"control characters are dropped", "", {{Op::Type, "a\x01\x1b" "b"}}, "ab", 2, 2, 2},
      {"max length cuts what is typed", "abc", {{Op::Type, "defgh"}}, "abcde", 5, 5, 5, false, 5},
      {"max length counts characters", "价格", {{Op::Type, "价格价"}}, "价格价", 3, 3, 3, false, 3},
      {"a full input takes a replacement", "abcde", {{Op::ShiftLeft, ""}, {Op::Type, "XY"}}, "abcdX", 5, 5, 5, false, 5},
      {"restrict drops what does not match", "", {{Op::Type, "a1b2 3"}}, "123", 3, 3, 3, false, 0, "[0-9]"},
      {"restrict over non-ASCII characters", "", {{Op::Type, "aé价b"}}, "价", 1, 1, 1, false, 0, "\\p{Han}"},
      {"refused input keeps the selection", "abc", {{Op::All, ""}, {Op::Type, "x"}}, "abc", 3, 0, 3, false, 0, "[0-9]"},
      {"broken UTF-8 is dropped", "", {{Op::Type, "a\xff\xc3" "b"}}, "ab", 2, 2, 2},
      {"end goes to the line end", "ab\ncd", {{Op::Home, ""}, {Op::Left, ""}, {Op::Home, ""}, {Op::ShiftEnd, ""}}, "ab\ncd", 2, 0, 2, true},
  };
  for (const auto& c : cases) {
    gui::EditBuffer b;
    // The rules are set before any step, as Insert filters what it is given by them.
    b.multiline = c.multiline;
    b.maxLength = c.maxLength;
    // A pattern that is refused ends the whole test, since the row would run under the wrong rule.
    ASSERT_TRUE(b.set_restrict(c.restrict)) << c.name;
    // Leaves the caret at the end of the text, where the steps count on it being.
    b.SetText(c.start);
    for (const auto& s : c.steps) {
      // The flag of the move calls says whether the selection is extended: true for the Shift
      // kinds, false for plain moves.
      switch (s.op) {
        case Op::Type: b.Insert(s.text); break;
        case Op::Back: b.Backspace(); break;
        case Op::Del: b.Delete(); break;
        case Op::Left: b.MoveLeft(false); break;
        case Op::Right: b.MoveRight(false); break;
        case Op::ShiftLeft: b.MoveLeft(true); break;
        case Op::ShiftRight: b.MoveRight(true); break;
        case Op::Home: b.MoveHome(false); break;
        case Op::End: b.MoveEnd(false); break;
        case Op::ShiftHome: b.MoveHome(true); break;
        case Op::ShiftEnd: b.MoveEnd(true); break;
        case Op::All: b.SelectAll(); break;
      }
    }
    EXPECT_EQ(b.text(), c.expected) << c.name;
    EXPECT_EQ(Chars(b.text(), b.caret()), c.caret) << c.name;
    EXPECT_EQ(Chars(b.text(), b.selectionStart()), c.selStart) << c.name;
    EXPECT_EQ(Chars(b.text(), b.selectionEnd()), c.selEnd) << c.name;
  }
}

TEST(EditBufferTest, ABadRestrictPatternIsRefusedWithItsReason) {
  gui::EditBuffer b;
  // A good pattern comes first, so that the refusal below has something to keep. The error
  // argument can be left out.
  ASSERT_TRUE(b.set_restrict("[a-z]"));
  std::string error;
  EXPECT_FALSE(b.set_restrict("[a-", &error));
  EXPECT_NE(error.find("[a-"), std::string::npos) << error;
  EXPECT_EQ(b.restrict(), "[a-z]");  // the old pattern stays
  // Shows that the old pattern is still applied, not just reported.
  b.Insert("a1");
  EXPECT_EQ(b.text(), "a");
  // Selections are kept on character boundaries.
  b.SetText("价");
  // Bytes 1 and 2 are inside the one three-byte character. Both ends move back to 0, which leaves
  // an empty selection.
  b.SetSelection(1, 2);
  EXPECT_EQ(b.selectionStart(), 0u);
  EXPECT_EQ(b.selectionEnd(), 0u);
}

class TextInputTest : public EngineTest {
 protected:
  std::shared_ptr<gui::TextInput> Input(float x, float y, float w = 300) {
    auto input = gui::New<gui::TextInput>();
    // The box stays as given here, because the tests aim their presses at it.
    input->set_autoSize(gui::AutoSize::None);
    input->set_singleLine(true);
    input->SetSize(w, 30);
    input->SetPosition(x, y);
    // The format is changed in a copy and takes effect when it is set back.
    gui::TextFormat f = input->textFormat();
    f.size = 20;
    input->set_textFormat(f);
    // Presses and typed text come through the stage, so the input has to be on it.
    gui::Stage::Inst()->AddChild(input);
    return input;
  }
  void Press(float x, float y) {
    gui::Stage::Inst()->OnPointerDown(x, y);
    gui::Stage::Inst()->OnPointerUp(x, y);
  }
};

TEST_F(TextInputTest, APressFocusesItAndTypedTextAndKeysEditIt) {
  auto* root = gui::Stage::Inst();
  auto input = Input(100, 100);
  std::vector<std::string> events;
  // The type is captured by value, as the loop variable changes with each pass.
  for (const char* type : {gui::Events::FocusIn, gui::Events::FocusOut, gui::Events::Changed, gui::Events::Submit})
    input->AddEventListener(type, [&events, type](gui::EventContext*) { events.push_back(type); });
  root->OnTextInput("ignored");  // nothing has the focus
  EXPECT_EQ(input->text(), "");
  Press(150, 110);
  EXPECT_EQ(root->focus(), input.get());
  EXPECT_TRUE(input->hasFocus());
  // One Changed is sent for each call, not for each character: these two calls, the backspace and
  // the "-" make the four in the list. The arrows send none.
  root->OnTextInput("Zarvo");
  root->OnTextInput("!");
  EXPECT_EQ(input->text(), "Zarvo!");
  EXPECT_EQ(input->caretPosition(), 6);
  root->OnKeyDown(SDLK_BACKSPACE);
  // After the backspace the caret is at 5 in "Zarvo"; two steps left bring it to 3, where the "-"
  // goes in.
  root->OnKeyDown(SDLK_LEFT);
  root->OnKeyDown(SDLK_LEFT);
  root->OnTextInput("-");
  EXPECT_EQ(input->text(), "Zar-vo");
  // In a single line Return sends Submit and leaves the text as it is.
  root->OnKeyDown(SDLK_RETURN);
  Press(10, 10);  // outside: the focus goes
  EXPECT_EQ(root->focus(), nullptr);
  root->OnTextInput("x");
  EXPECT_EQ(input->text(), "Zar-vo");
  const std::vector<std::string> expected = {"onFocusIn", "onChanged", "onChanged", "onChanged", "onChanged",
                                             "onSubmit", "onFocusOut"};
  EXPECT_EQ(events, expected);
  // A program's text is no edit: no Changed, the caret at its end.
  events.clear();
  input->set_text("abc");
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(input->caretPosition(), 3);
}

TEST_F(TextInputTest, KeysGoToTheFocusedObjectAndBubbleOrToTheStage) {
  auto* root = gui::Stage::Inst();
  auto panel = gui::New<gui::Component>();
  // The panel stands between input and stage, so a key on its way up must pass it.
  root->AddChild(panel);
  auto input = gui::New<gui::TextInput>();
  panel->AddChild(input);
  int atPanel = 0, atRoot = 0;
  gui::EventDispatcher* initiator = nullptr;
  panel->AddEventListener(gui::Events::KeyDown, [&](gui::EventContext* c) {
    ++atPanel;
    initiator = c->initiator();
    EXPECT_EQ(c->inputEvent()->keyCode, SDLK_F5);
  });
  root->AddEventListener(gui::Events::KeyDown, [&](gui::EventContext*) { ++atRoot; });
  // Without a focus the key goes straight to the stage, and the panel hears nothing.
  root->OnKeyDown(SDLK_F5);
  EXPECT_EQ(atPanel, 0);
  EXPECT_EQ(atRoot, 1);
  // The input is given no size or place, so the focus is requested instead of won by a press.
  input->RequestFocus();
  root->OnKeyDown(SDLK_F5);
  EXPECT_EQ(atPanel, 1);
  EXPECT_EQ(atRoot, 2);
  // The input stays the initiator while the panel's listener runs.
  EXPECT_EQ(initiator, input.get());
  // A focused object that left the stage no longer takes keys.
  panel->RemoveChild(input.get());
  // Same result as with no focus at all: the stage gets the key and the panel is left out.
  root->OnKeyDown(SDLK_F5);
  EXPECT_EQ(atPanel, 1);
  EXPECT_EQ(atRoot, 3);
}

TEST_F(TextInputTest, MaxLengthRestrictPasswordAndTheClipboard) {
  auto* root = gui::Stage::Inst();
  auto input = Input(0, 0);
  input->set_maxLength(4);
  ASSERT_TRUE(input->set_restrict("[0-9]"));
  input->RequestFocus();
  // The pattern filters first and the limit cuts afterwards: "12ab345" becomes "12345", then
  // "1234". The other way round, "12ab" would leave just "12".
  root->OnTextInput("12ab345");
  EXPECT_EQ(input->text(), "1234");
  // Both limits are lifted here, as the paste below makes eight characters.
  input->set_maxLength(0);
  ASSERT_TRUE(input->set_restrict(""));
  // Copy and paste through the clipboard.
  input->SelectAll();
  // The modifiers stay set for the keys that follow, until they are cleared below. The first one
  // is control.
  root->set_modifiers(true, false, false);
  root->OnKeyDown(SDLK_c);
  EXPECT_EQ(gui::TextInput::Clipboard(), "1234");
  // The copied text is still selected. Moving right drops the selection at its end, so the paste
  // adds to the text instead of replacing it.
  root->OnKeyDown(SDLK_RIGHT);
  root->OnKeyDown(SDLK_v);
  EXPECT_EQ(input->text(), "12341234");
  // Cutting the first four of "12341234" leaves the other four.
  input->SetSelection(0, 4);
  root->OnKeyDown(SDLK_x);
  EXPECT_EQ(input->text(), "1234");
  EXPECT_EQ(gui::TextInput::Clipboard(), "1234");
  // Otherwise control would still count as held in the steps below.
  root->set_modifiers(false, false, false);
  // A password shows one character per character and is never copied out.
  input->set_displayAsPassword(true);
  input->set_text("s3cr€t");
  // Six stars for six characters, although the euro sign takes three bytes. text() still returns
  // the real text.
  EXPECT_EQ(input->displayText(), "******");
  EXPECT_EQ(input->textField()->text(), "******");
  // A known value, so that a password leaking out through Copy or Cut would show.
  gui::TextInput::SetClipboard("before");
  input->SelectAll();
  input->Copy();
  EXPECT_FALSE(input->Cut());
  EXPECT_EQ(gui::TextInput::Clipboard(), "before");
  EXPECT_EQ(input->text(), "s3cr€t");
  // Not editable: selection works, typing does not.
  input->set_displayAsPassword(false);
  // The input still has the focus and all its text is selected, so an accepted edit would have
  // replaced or deleted the text.
  input->editable = false;
  root->OnTextInput("zz");
  root->OnKeyDown(SDLK_BACKSPACE);
  EXPECT_EQ(input->text(), "s3cr€t");
}

TEST_F(TextInputTest, PromptShowsWhileEmptyAndUnfocusedAndMultiLineTakesEnter) {
  auto* root = gui::Stage::Inst();
  auto input = Input(0, 0);
  // The prompt is put in the displayed field only; the input's own text remains empty.
  input->set_promptText("Your name");
  EXPECT_TRUE(input->showingPrompt());
  EXPECT_EQ(input->textField()->text(), "Your name");
  // The focus alone hides the prompt, before anything is typed.
  input->RequestFocus();
  EXPECT_FALSE(input->showingPrompt());
  EXPECT_EQ(input->textField()->text(), "");
  int submits = 0;
  input->AddEventListener(gui::Events::Submit, [&](gui::EventContext*) { ++submits; });
  // From here Return puts in a line break instead of sending Submit.
  input->set_multiline(true);
  root->OnTextInput("one");
  root->OnKeyDown(SDLK_RETURN);
  root->OnTextInput("two");
  EXPECT_EQ(input->text(), "one\ntwo");
  EXPECT_EQ(submits, 0);
  root->OnKeyDown(SDLK_UP);  // to the line above, near the same place
  // The first line holds positions 0..3. The exact one depends on glyph widths, so only the line
  // is checked.
  EXPECT_LE(input->caretPosition(), 3);
  root->set_modifiers(true, false, false);
  // With control held, Return submits even in a multi-line input. The two lines counted below show
  // that it added no break.
  root->OnKeyDown(SDLK_RETURN);
  root->set_modifiers(false, false, false);
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(input->textField()->lines().size(), 2u);
}

TEST_F(TextInputTest, APressPlacesTheCaretAndADragSelects) {
  auto* root = gui::Stage::Inst();
  auto input = Input(100, 100, 400);
  input->set_text("0123456789");  // digits: one width each
  input->RequestFocus();
  EXPECT_EQ(input->caretPosition(), 10);  // a program's text puts the caret at its end
  // The caret rectangles at both ends of the text give its width, so the test needs no knowledge
  // of the font.
  input->set_caretPosition(0);
  gui::Rect start = input->CaretRect();
  input->set_caretPosition(10);
  gui::Rect end = input->CaretRect();
  // Makes sure the digits were laid out with a real width before positions are derived from it.
  ASSERT_GT(end.x, start.x + 50);
  const float perChar = (end.x - start.x) / 10;
  // Press just right of the middle of the 4th character's gap: the caret goes to 4.
  root->OnPointerDown(100 + start.x + perChar * 4 + 1, 110);
  EXPECT_EQ(input->caretPosition(), 4);
  // The press at 4 stays the fixed end while the moving end goes to 8, which selects the
  // characters "4567".
  root->OnPointerMove(100 + start.x + perChar * 8 + 1, 112);
  root->OnPointerUp(100 + start.x + perChar * 8 + 1, 112);
  EXPECT_EQ(input->selectionStart(), 4);
  EXPECT_EQ(input->selectionEnd(), 8);
  EXPECT_EQ(input->selectedText(), "4567");
  // Far past the end: the end.
  Press(490, 110);
  // The press at 490 is still inside the box, which spans 100..500, but right of the last digit. A
  // press without a drag also drops the selection.
  EXPECT_EQ(input->caretPosition(), 10);
  EXPECT_EQ(input->selectedText(), "");
}

class TextInputWindowTest : public EngineTest {
 protected:
  // The base must set up first. The window options are then changed and need the restart to take
  // effect, as the engine is already running by then.
  void SetUp() override {
    EngineTest::SetUp();
    options.window = true;
    options.windowWidth = 568;
    options.windowHeight = 320;
    RestartEngine();
  }
};

TEST_F(TextInputWindowTest, SdlTextAndKeyEventsReachTheFocusedInputAndTheCaretIsDrawn) {
  ASSERT_TRUE(eng::Window::open());
  // Has to be on before the step that draws the frame read below.
  gui::Renderer::set_keepLastFrame(true);
  auto* root = gui::Stage::Inst();
  auto input = gui::New<gui::TextInput>();
  input->set_autoSize(gui::AutoSize::None);
  input->SetSize(200, 40);
  input->SetPosition(100, 100);
  root->AddChild(input);
  input->RequestFocus();
  // Taking the focus turns on SDL's text input, without which SDL sends no text events.
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event names the engine's own window, as one coming from SDL would.
  e.text.windowID = SDL_GetWindowID(eng::Window::sdl());
  // The event holds the text in a fixed array, so the copy is bounded by its size and keeps the
  // closing zero.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "héllo");
  // SDL returns 1 when the event was queued, and 0 or less when it was filtered out or failed.
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.windowID = e.text.windowID;
  k.key.keysym.sym = SDLK_BACKSPACE;
  ASSERT_EQ(SDL_PushEvent(&k), 1);
  // One frame takes both events from the queue in the order they were pushed, text before
  // backspace, and then draws the result.
  Step(1);
  EXPECT_EQ(input->text(), "héll");
  // The caret: a dark column right of the text, inside the input.
  gui::Rect caret = input->CaretRect();
  auto frame = gui::Renderer::LastFrame();
  ASSERT_NE(frame, nullptr);
  // Frame pixels per unit of the 568-wide window; a frame 1136 pixels wide would give 2.
  const float k2 = frame->width / 568.0f;
  // Half the caret's height is added to sample its middle, away from the rounded ends.
  int cx = static_cast<int>((100 + caret.x) * k2), cy = static_cast<int>((100 + caret.y + caret.height / 2) * k2);
  const uint8_t* px = frame->at(cx, cy);
  // The three channels together must stay below 240, an average of 80 each, which a light
  // background would exceed.
  EXPECT_LT(px[0] + px[1] + px[2], 3 * 80) << cx << "," << cy;
  // Dropping the focus has to turn SDL's text input off again.
  root->set_focus(nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
