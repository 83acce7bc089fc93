// What gears and transitions set on an object whatever its kind: its colour (an image's or
// loader's tint, a text's colour, a graph's fill, a button's or label's title colour), its text
// (a text's, a button's or label's title), its icon (a loader's URL, a button's or label's icon),
// its font size and its animation (a movie clip's playing switch and frame). Objects without
// the value read as a default and ignore writes.
// Main thread only.
#pragma once

#include <string>

#include "platform/toolkit/types.h"

namespace gui {

class Object;

Color ObjectColor(Object& o);
void SetObjectColor(Object& o, Color c);
std::string ObjectText(Object& o);
void SetObjectText(Object& o, const std::string& text);
std::string ObjectIcon(Object& o);
void SetObjectIcon(Object& o, const std::string& url);
int ObjectFontSize(Object& o);
void SetObjectFontSize(Object& o, int size);
bool ObjectPlaying(Object& o);
int ObjectFrame(Object& o);
void SetObjectAnimation(Object& o, bool playing, int frame);

}  // namespace gui
