// Dragging entries out of the list to other programs.
#include "TVArchiverView.h"

void TVArchiverView::DragSelectedOut(BPoint)
{
}
