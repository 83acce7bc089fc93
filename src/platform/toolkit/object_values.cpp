/*
 * Reads and writes a few common values on an object by testing its kind with dynamic_cast and
 * using the first match. A getter and its setter test the kinds in the same order, so a written
 * value is read back from the same place. For colour and font size, buttons and labels are handled
 * through TitleOf, which finds their title child; their text and icon go through their own
 * methods.
 */
#include "platform/toolkit/object_values.h"

#include "platform/toolkit/component.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/widgets.h"

namespace gui {
namespace {
// The title text of a button or label (its child "title"), or null.
Text* TitleOf(Object& o) {
  // Other components are turned away even if they have a child named "title". The static_cast
  // relies on this test, as Button and Label are both Components.
  if (!dynamic_cast<Button*>(&o) && !dynamic_cast<Label*>(&o)) return nullptr;
  auto* c = static_cast<Component*>(&o);
  return c->GetChildAs<Text>("title");
}
}  // namespace

// White is also the answer for a button or label without a title child.
Color ObjectColor(Object& o) {
  if (auto* t = dynamic_cast<Text*>(&o)) return t->color();
  if (auto* i = dynamic_cast<Image*>(&o)) return i->color();
  if (auto* l = dynamic_cast<Loader*>(&o)) return l->color();
  if (auto* g = dynamic_cast<Graph*>(&o)) return g->shape()->fillColor();
  if (auto* t = TitleOf(o)) return t->color();
  return Color::White();
}

void SetObjectColor(Object& o, Color c) {
  // Returning the void call ends the chain at the first match.
  if (auto* t = dynamic_cast<Text*>(&o)) return t->set_color(c);
  if (auto* i = dynamic_cast<Image*>(&o)) return i->set_color(c);
  if (auto* l = dynamic_cast<Loader*>(&o)) return l->set_color(c);
  if (auto* g = dynamic_cast<Graph*>(&o)) return g->shape()->set_fillColor(c);
  if (auto* t = TitleOf(o)) t->set_color(c);
}

std::string ObjectText(Object& o) {
  if (auto* t = dynamic_cast<Text*>(&o)) return t->text();
  if (auto* b = dynamic_cast<Button*>(&o)) return b->title();
  if (auto* l = dynamic_cast<Label*>(&o)) return l->title();
  return {};
}

void SetObjectText(Object& o, const std::string& text) {
  if (auto* t = dynamic_cast<Text*>(&o)) return t->set_text(text);
  if (auto* b = dynamic_cast<Button*>(&o)) return b->set_title(text);
  if (auto* l = dynamic_cast<Label*>(&o)) l->set_title(text);
}

std::string ObjectIcon(Object& o) {
  if (auto* l = dynamic_cast<Loader*>(&o)) return l->url();
  if (auto* b = dynamic_cast<Button*>(&o)) return b->icon();
  if (auto* l = dynamic_cast<Label*>(&o)) return l->icon();
  return {};
}

void SetObjectIcon(Object& o, const std::string& url) {
  if (auto* l = dynamic_cast<Loader*>(&o)) return l->set_url(url);
  if (auto* b = dynamic_cast<Button*>(&o)) return b->set_icon(url);
  if (auto* l = dynamic_cast<Label*>(&o)) l->set_icon(url);
}

int ObjectFontSize(Object& o) {
  Text* t = dynamic_cast<Text*>(&o);
  if (!t) t = TitleOf(o);
  return t ? t->textFormat().size : 0;
}

void SetObjectFontSize(Object& o, int size) {
  Text* t = dynamic_cast<Text*>(&o);
  if (!t) t = TitleOf(o);
  // Sizes of zero or less are ignored, and so is an unchanged size, which saves setting the format
  // again.
  if (!t || size <= 0) return;
  // Works on a copy of the whole format, so the other fields survive.
  TextFormat f = t->textFormat();
  if (f.size == size) return;
  f.size = size;
  t->set_textFormat(f);
}

bool ObjectPlaying(Object& o) {
  auto* m = dynamic_cast<MovieClip*>(&o);
  return m ? m->playing() : false;
}

int ObjectFrame(Object& o) {
  auto* m = dynamic_cast<MovieClip*>(&o);
  return m ? m->frame() : 0;
}

// Both values are written, so a caller changing one must pass the current value of the other.
void SetObjectAnimation(Object& o, bool playing, int frame) {
  if (auto* m = dynamic_cast<MovieClip*>(&o)) {
    m->set_playing(playing);
    m->set_frame(frame);
  }
}

}  // namespace gui
