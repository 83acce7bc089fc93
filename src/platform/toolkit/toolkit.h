// The UI toolkit, all public headers.
//
// Names in this layer are our own: taken from the host's own words for a thing ("a scene object",
// "player preferences") or plain nouns, never reproduced from another product's API. New classes
// and members follow the same rule.
#pragma once

#include "platform/toolkit/byte_buffer.h"
#include "platform/toolkit/color_filter.h"
#include "platform/toolkit/controller.h"
#include "platform/toolkit/display_object.h"
#include "platform/toolkit/drag_drop.h"
#include "platform/toolkit/ease.h"
#include "platform/toolkit/events.h"
#include "platform/toolkit/component.h"
#include "platform/toolkit/gear.h"
#include "platform/toolkit/gesture.h"
#include "platform/toolkit/loader.h"
#include "platform/toolkit/object.h"
#include "platform/toolkit/stage.h"
#include "platform/toolkit/text.h"
#include "platform/toolkit/hit_area.h"
#include "platform/toolkit/markup.h"
#include "platform/toolkit/object_factory.h"
#include "platform/toolkit/object_values.h"
#include "platform/toolkit/package.h"
#include "platform/toolkit/renderer.h"
#include "platform/toolkit/text_field.h"
#include "platform/toolkit/text_rich.h"
#include "platform/toolkit/texture.h"
#include "platform/toolkit/timers.h"
#include "platform/toolkit/transition.h"
#include "platform/toolkit/tween.h"
#include "platform/toolkit/types.h"
#include "platform/toolkit/settings.h"
#include "platform/toolkit/widgets.h"
#include "platform/toolkit/window.h"
#include "platform/toolkit/xml.h"
