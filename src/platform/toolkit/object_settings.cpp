// The settings of widgets and windows read from a package: a child record's section 5 (by the
// child's kind) and a component's section 5 (docs/formats.md, "Component description and child
// records"). Values are applied only when the whole section was read.
#include <algorithm>

#include "platform/engine/log.h"
#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/movie_clip.h"
#include "platform/toolkit/text_input.h"
#include "platform/toolkit/toolkit_internal.h"
#include "platform/toolkit/widgets.h"

namespace gui::detail {
namespace {

// One bit per switch: flags 5 (binary 101) turns inertia and pageMode on, bounce and snapToItem
// off. A null pane is skipped, so callers pass scrollPane() without a check.
void ApplyScrollFlags(ScrollPane* pane, uint8_t flags) {
  if (!pane) return;
  pane->inertia = flags & 1;
  pane->bounce = flags & 2;
  pane->pageMode = flags & 4;
  pane->snapToItem = flags & 8;
}

// The four fields are consumed before the check, so a movie clip's own fields, which follow them
// in the section, are still read from the right place when the method is out of range.
void ReadFill(Image* image, ByteBuffer& b) {
  auto method = b.ReadByte();
  int origin = b.ReadByte();
  bool clockwise = b.ReadBool();
  float amount = b.ReadFloat();
  if (!b.ok() || method > static_cast<uint8_t>(FillMode::Radial360)) return;
  image->set_fillMode(static_cast<FillMode>(method));
  // The origin is wrapped into 0 to 3, so a stored 6 becomes 2.
  image->set_fillOrigin(origin % 4);
  image->set_fillClockwise(clockwise);
  image->set_fillAmount(amount);
}

void ReadInput(TextInput* input, ByteBuffer& b) {
  std::string prompt = b.ReadString();
  bool password = b.ReadBool();
  std::string passwordChar = b.ReadString();
  int maxLength = b.ReadInt();
  std::string restrict = b.ReadString();
  bool editable = b.ReadBool();
  if (!b.ok()) return;
  input->set_promptText(prompt);
  input->set_displayAsPassword(password);
  // An empty string keeps the input's present password character.
  if (!passwordChar.empty()) input->set_passwordChar(passwordChar);
  input->set_maxLength(maxLength);
  std::string why;
  // A refused restriction is only logged; the other settings still apply.
  if (!input->set_restrict(restrict, &why)) eng::Log::Warning("ui: an input's " + why);
  input->editable = editable;
}

void ReadList(List* list, ByteBuffer& b) {
  auto mode = b.ReadByte();
  auto virt = b.ReadByte();
  int count = b.ReadInt();
  // The read must stay although its value is dropped: without it, flags would be taken from the
  // scroll bar's bytes. BindKindSettings reads the value later.
  b.ReadShort();  // the scroll bar, bound once the siblings exist
  auto flags = b.ReadByte();
  if (!b.ok()) return;
  list->selectionMode = static_cast<List::SelectionMode>(mode % 4);
  // The virtual mode has to be set before the item count, whose cap depends on isVirtual(): a
  // count of 5000 stays 5000 in a virtual list and becomes 1000 in another. A negative count
  // leaves the list's number alone.
  if (virt == 2) list->SetVirtualAndLoop();
  else if (virt == 1) list->MakeVirtual();
  // Bounds on what a package may ask for (every row of a list that is not virtual exists); the
  // compiler keeps to them as well.
  if (count >= 0) list->set_itemCount(std::min(count, list->isVirtual() ? 1000000 : 1000));
  ApplyScrollFlags(list->scrollPane(), flags);
}

void ReadMovieClip(MovieClip* clip, ByteBuffer& b) {
  ReadFill(clip, b);
  bool playing = b.ReadBool();
  int frame = b.ReadInt();
  // Declarators in one statement are evaluated left to right, so this keeps the stored order.
  int start = b.ReadInt(), end = b.ReadInt(), times = b.ReadInt(), endAt = b.ReadInt();
  float timeScale = b.ReadFloat();
  if (!b.ok()) return;
  clip->SetPlaySettings(start, end, times, endAt);
  clip->set_frame(frame);
  clip->set_playing(playing);
  // Zero or a negative scale keeps the clip's own.
  if (timeScale > 0) clip->timeScale = timeScale;
}

void ReadBar(ProgressBar* bar, ByteBuffer& b) {
  bool hasMin = b.ReadBool();
  float min = b.ReadFloat();
  if (b.ok() && hasMin) bar->set_min(min);
}

// A count of 0xFFFF means that no item list is stored: the combo keeps its items and only the
// selection and visible count follow. A count of 0 is different and empties the list.
void ReadCombo(ComboBox* combo, ByteBuffer& b) {
  int count = b.ReadUshort();
  if (count != 0xFFFF) {
    std::vector<std::string> titles, values, icons;
    bool anyIcon = false;
    // Testing ok() here stops a truncated section from adding blank entries up to the stored
    // count.
    for (int i = 0; i < count && b.ok(); ++i) {
      titles.push_back(b.ReadString());
      values.push_back(b.ReadString());
      icons.push_back(b.ReadString());
      anyIcon = anyIcon || !icons.back().empty();
    }
    if (!b.ok()) return;
    combo->set_values(values);
    // Either one icon per title, blanks included so that the indexes match, or no icons.
    combo->set_icons(anyIcon ? icons : std::vector<std::string>{});
    combo->set_items(titles);
  }
  int selected = b.ReadInt();
  int visible = b.ReadUshort();
  if (!b.ok()) return;
  // Set after the items, since the index refers to the new list; a negative one leaves the
  // selection alone.
  if (selected >= 0) combo->set_selectedIndex(selected);
  if (visible > 0) combo->set_visibleItemCount(visible);
}

}  // namespace

void ApplyKindSettings(Object* child, ByteBuffer& b, size_t beginPos) {
  if (!child || !b.Seek(beginPos, 5)) return;
  // The most derived kinds first: a movie clip is an image, a slider a progress bar.
  if (auto* clip = dynamic_cast<MovieClip*>(child)) ReadMovieClip(clip, b);
  else if (auto* image = dynamic_cast<Image*>(child)) ReadFill(image, b);
  else if (auto* input = dynamic_cast<TextInput*>(child)) ReadInput(input, b);
  else if (auto* list = dynamic_cast<List*>(child)) ReadList(list, b);
  else if (auto* combo = dynamic_cast<ComboBox*>(child)) ReadCombo(combo, b);
  else if (auto* bar = dynamic_cast<ProgressBar*>(child)) ReadBar(bar, b);
}

// A second pass over a list's section, for when the parent has its children, because the scroll
// bar is stored as a child index. The three skipped reads mirror the start of ReadList, so a
// change of field order there must be made here too.
void BindKindSettings(Object* child, Component* parent, ByteBuffer& b, size_t beginPos) {
  auto* list = dynamic_cast<List*>(child);
  if (!list || !parent || !b.Seek(beginPos, 5)) return;
  b.ReadByte();
  b.ReadByte();
  b.ReadInt();
  int bar = b.ReadShort();
  // A negative index means the list has no scroll bar.
  if (!b.ok() || bar < 0 || !list->scrollPane()) return;
  if (auto* sb = dynamic_cast<ScrollBar*>(parent->GetChildAt(static_cast<size_t>(bar))))
    list->scrollPane()->SetScrollBar(sb, list->layout() == List::Layout::SingleColumn);
}

// The caller must have placed the buffer at the section, as nothing seeks here. The first flag
// tells whether the window frame block is present; without it the scroll flags follow at once.
void ApplyComponentSettings(Component* component, ByteBuffer& b) {
  if (b.ReadBool()) {
    Component::WindowFrameParts parts;
    parts.frame = b.ReadString();
    parts.title = b.ReadString();
    parts.closeButton = b.ReadString();
    parts.dragArea = b.ReadString();
    parts.titleText = b.ReadString();
    parts.modal = b.ReadBool();
    if (b.ok()) component->set_windowFrame(parts);
  }
  auto flags = b.ReadByte();
  float grip = b.ReadFloat();
  bool hasMin = b.ReadBool();
  float min = b.ReadFloat();
  if (!b.ok()) return;
  ApplyScrollFlags(component->scrollPane(), flags);
  if (auto* bar = dynamic_cast<ScrollBar*>(component)) bar->minGripSize = std::max(0.0f, grip);
  // A slider is also a ProgressBar, so it is excluded by name and keeps its own minimum.
  if (auto* progress = dynamic_cast<ProgressBar*>(component); progress && hasMin && !dynamic_cast<Slider*>(component))
    progress->set_min(min);
}

}  // namespace gui::detail
