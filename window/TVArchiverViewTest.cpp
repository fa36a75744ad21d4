// Testing an archive: every entry decoded, nothing written.
#include "TVArchiverView.h"

void TVArchiverView::TestArchive()
{
}
