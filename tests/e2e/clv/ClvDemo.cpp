// A window with a column list laid out like the archive list: an edge column,
// six data columns, an end filler; 1000 rows. Prints where things are and
// what the list does, for the end-to-end scenario.
#include <stdio.h>

#include <string>

#include <Application.h>
#include <ColumnListView.h>
#include <ScrollBar.h>
#include <String.h>
#include <Window.h>

namespace
{

// Opens a window with the list and reports on standard output, so that a separate program can
// steer the mouse and follow the effects. Once the window is shown, the positions of a column edge
// and three rows are printed relative to the window's content; after that, selection and width
// changes print lines as they happen. Reports are flushed at once, since output to a pipe is
// otherwise held back in a buffer.
const float kListTop = 24;

class TextItem : public CLVListItem
{
public:
	explicit TextItem(int32 row) : fRow(row) {}

	void DrawItemColumn(BView* owner, BRect cell, int32 column, bool) override
	{
		auto* list = static_cast<ColumnListView*>(owner);
		owner->SetLowColor(IsSelected() ? list->CurrentSelectColor() : make_color(255, 255, 255));
		owner->FillRect(cell, B_SOLID_LOW);
		// The edge column and the end filler, first and last of the eight, get a background but no
		// text.
		if (column == 0 || column == 7)
			return;
		BString text;
		text << "row " << fRow << " col " << column;
		BFont font;
		owner->GetFont(&font);
		// Leaves 3 pixels free on either side of the text.
		font.TruncateString(&text, B_TRUNCATE_END, cell.right - cell.left - 6);
		font_height height;
		font.GetHeight(&height);
		owner->DrawString(text.String(), BPoint(cell.left + 3, cell.top + height.ascent));
	}

	void ColumnWidthChanged(int32 column, float width, ColumnListView* list) override
	{
		// Each item can be told of the change; printing for row 0 alone gives one line instead of
		// a thousand.
		if (fRow == 0) {
			printf("width %d %d\n", int(column), int(width));
			fflush(stdout);
		}
		// The text is cut to the column's width, so it has to be drawn again.
		list->Invalidate();
	}

	int32 fRow;
};

class DemoList : public ColumnListView
{
public:
	DemoList(BRect frame, CLVContainerView** container)
	    : ColumnListView(frame, container, "CLView", B_FOLLOW_ALL_SIDES,
	                     B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE, B_MULTIPLE_SELECTION_LIST,
	                     false, true, true, false, B_NO_BORDER, be_plain_font)
	{
	}

	void SelectionChanged() override
	{
		// An empty selection prints the bare word.
		std::string line = "selection";
		for (int32 n = 0; CurrentSelection(n) >= 0; n++)
			line += " " + std::to_string(CurrentSelection(n));
		printf("%s\n", line.c_str());
		fflush(stdout);
	}
};

class DemoWindow : public BWindow
{
public:
	DemoWindow() : BWindow(BRect(100, 100, 619, 419), "Clv-demo", B_TITLED_WINDOW, 0)
	{
		BView* background = new BView(Bounds(), "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
		AddChild(background);
		BRect frame = Bounds();
		// The container adds room for the bars to the frame it is given, so that room is taken off
		// here.
		frame.top = kListTop;
		frame.right -= B_V_SCROLL_BAR_WIDTH;
		frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
		CLVContainerView* container = NULL;
		fList = new DemoList(frame, &container);
		// A width of 10 is raised to the minimum of 20.
		fList->AddColumn(new CLVColumn(NULL, 10, 0x004E, 20));
		const char* labels[] = {"Name", "Size", "Modified", "Method", "Path", "Notes"};
		for (const char* label : labels)
			fList->AddColumn(new CLVColumn(label, 100, 0x0801, 40));
		fList->AddColumn(new CLVColumn(NULL, 10, 0x0032, 20));
		for (int32 i = 0; i < 1000; i++)
			fList->AddItem(new TextItem(i));
		background->AddChild(container);
	}

	void Report()
	{
		// Called from the application's thread while the window runs its own, hence the lock.
		if (!Lock())
			return;
		BView* labels = fList->Container()->LabelView();
		BPoint edge = labels->ConvertToScreen(
		    BPoint(fList->ColumnAt(1)->ColumnEnd(), labels->Bounds().Height() / 2));
		BPoint origin = ChildAt(0)->ConvertToScreen(BPoint(0, 0));
		printf("at edge %d %d\n", int(edge.x - origin.x), int(edge.y - origin.y));
		for (int32 row : {2, 3, 5}) {
			BRect frame = fList->ItemFrame(row);
			BPoint middle = fList->ConvertToScreen(BPoint(150, (frame.top + frame.bottom) / 2));
			printf("at row%d %d %d\n", int(row), int(middle.x - origin.x),
			       int(middle.y - origin.y));
		}
		// Comes last, so a reader that sees it already has all the positions.
		printf("shown\n");
		fflush(stdout);
		Unlock();
	}

private:
	DemoList* fList;
};

class DemoApp : public BApplication
{
public:
	DemoApp() : BApplication("application/x-vnd.vintoro-clv-demo") {}
	void ReadyToRun() override
	{
		auto* window = new DemoWindow;
		window->Show();
		window->Report();
	}
};

} // namespace

int main()
{
	DemoApp app;
	app.Run();
	return 0;
}
