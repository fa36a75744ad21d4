// Finding rows: by a shell pattern on their paths.
#include "TVArchiverView.h"

#include <string.h>

#include <ColumnListView.h>
#include <Window.h>

#include "EntryPattern.h"
#include "TPatternDialog.h"

void TVArchiverView::SelectByPattern(const char* pattern)
{
	if (pattern == NULL) {
		BRect over = Window() != NULL ? Window()->Frame() : BRect(100, 100, 699, 499);
		(new TPatternDialog(over, BMessenger(this), LastPattern.c_str()))->Show();
		return;
	}
	LastPattern = pattern;
	CLView->DeselectAll();
	int32 first = -1;
	int32 count = CLView->CountItems();
	auto matches = [&](int32 row) {
		return norpa::path_matches(pattern, Infos[DispOrder[row]].mInfo.mPath);
	};
	// Runs of rows at once: the list redraws once per change.
	for (int32 row = 0; row < count; row++) {
		if (!matches(row))
			continue;
		int32 end = row;
		while (end + 1 < count && matches(end + 1))
			end++;
		CLView->Select(row, end, true);
		if (first < 0)
			first = row;
		row = end;
	}
	if (first >= 0)
		CLView->ScrollToItem(first);
}
