// The entry list's context menu.
#include "TVArchiverView.h"

void TVArchiverView::ShowEntryMenu(BPoint)
{
}
