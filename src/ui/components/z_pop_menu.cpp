/*
 * Drops the height relation when both pane and list exist.
 */
#include "ui/components/z_pop_menu.h"

namespace Zarvo {

ZPopMenu::ZPopMenu() : gui::PopupMenu() {
  if (contentPane() && list()) contentPane()->RemoveRelation(list(), gui::RelationKind::Height);
}

}  // namespace Zarvo
