// What a ColumnListView offers besides selecting: its context menu (the
// secondary button, the Menu key, Shift+F10), typing ahead to a row, and the
// tooltips of cells that do not show all of their text.
#include <ColumnListView.h>

#include <ctype.h>
#include <string.h>

#include <AppDefs.h>
#include <Message.h>
#include <MessageFilter.h>
#include <String.h>
#include <Window.h>

#include "ColumnListViewData.h"
#include "ServerFont.h"

namespace
{

// Keys a pause this long apart start a new search.
const bigtime_t kTypeAheadPause = 1000000;

bool is_ascii(const char* text)
{
	for (; *text != '\0'; text++) {
		if (uint8(*text) >= 0x80)
			return false;
	}
	return true;
}

std::string folded(const char* text)
{
	if (!is_ascii(text))
		return BPrivate::server::FoldCase(text);
	std::string result(text);
	for (char& c : result)
		c = char(tolower(uint8(c)));
	return result;
}

// Whether text begins with the folded prefix, ignoring case.
bool starts_with_folded(const char* text, const std::string& prefix)
{
	if (is_ascii(text)) {
		size_t i = 0;
		for (; i < prefix.size() && text[i] != '\0'; i++) {
			if (char(tolower(uint8(text[i]))) != prefix[i])
				return false;
		}
		return i == prefix.size();
	}
	return folded(text).compare(0, prefix.size(), prefix) == 0;
}

// The window's filters send function keys to the window; the Menu key and
// Shift+F10 belong to the list that has the focus.
class MenuKeyFilter : public BMessageFilter
{
public:
	MenuKeyFilter(ColumnListView* list, ColumnListView::Data* data)
	    : BMessageFilter(B_KEY_DOWN), fList(list), fData(data)
	{
	}

	filter_result Filter(BMessage* message, BHandler**) override
	{
		BWindow* window = fList->Window();
		if (window == NULL || window->CurrentFocus() != fList ||
		    !ColumnListView::Data::IsMenuKey(message))
			return B_DISPATCH_MESSAGE;
		fData->ContextMenuAtCaret();
		return B_SKIP_MESSAGE;
	}

private:
	ColumnListView* fList;
	ColumnListView::Data* fData;
};

} // namespace

void ColumnListView::SetContextMenuMessage(BMessage* message, BHandler* target)
{
	delete fData->contextMessage;
	fData->contextMessage = message;
	fData->hasContextTarget = target != NULL;
	fData->contextTarget = target != NULL ? BMessenger(target) : BMessenger();
}

BMessage* ColumnListView::ContextMenuMessage() const
{
	return fData->contextMessage;
}

void ColumnListView::SetTypeAheadColumn(int32 columnIndex)
{
	fData->typeAheadColumn = columnIndex;
	fData->typed.clear();
}

int32 ColumnListView::TypeAheadColumn() const
{
	return fData->typeAheadColumn;
}

void ColumnListView::Data::AddMenuKeyFilter()
{
	if (menuKeys != nullptr || list->Window() == NULL)
		return;
	menuKeys = new MenuKeyFilter(list, this);
	list->Window()->AddCommonFilter(menuKeys);
}

void ColumnListView::DetachedFromWindow()
{
	if (fData->menuKeys != nullptr && Window() != NULL) {
		Window()->RemoveCommonFilter(fData->menuKeys);
		delete fData->menuKeys;
		fData->menuKeys = nullptr;
	}
	BView::DetachedFromWindow();
}

void ColumnListView::Data::SendContextMenu(BPoint where)
{
	if (contextMessage == nullptr)
		return;
	BMessage copy(*contextMessage);
	copy.AddPoint("where", where);
	copy.AddPoint("screen_where", list->ConvertToScreen(where));
	copy.AddPointer("source", list);
	if (hasContextTarget)
		contextTarget.SendMessage(&copy);
	else
		list->BInvoker::Invoke(&copy);
}

bool ColumnListView::Data::ContextPress(BPoint where, int32 buttons)
{
	if ((buttons & B_SECONDARY_MOUSE_BUTTON) == 0 || (buttons & B_PRIMARY_MOUSE_BUTTON) != 0)
		return false;
	int32 row = list->IndexOf(where);
	// As file managers do: the menu is for the row under the pointer.
	if (row >= 0 && !list->IsItemSelected(row)) {
		list->Select(row);
		anchor = caret = row;
	} else if (row < 0)
		list->DeselectAll();
	else
		caret = row;
	typed.clear();
	SendContextMenu(where);
	return true;
}

bool ColumnListView::Data::IsMenuKey(const BMessage* key)
{
	int32 rawChar = 0, code = 0, mods = 0;
	key->FindInt32("raw_char", &rawChar);
	key->FindInt32("key", &code);
	key->FindInt32("modifiers", &mods);
	if (rawChar != B_FUNCTION_KEY)
		return false;
	if (code == B_CONTEXT_MENU_KEY)
		return true;
	const uint32 others = B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
	return code == B_F10_KEY && (mods & B_SHIFT_KEY) && !(mods & others);
}

void ColumnListView::Data::ContextMenuAtCaret()
{
	BPoint where(4, 4);
	int32 row = caret >= 0 && caret < int32(items.size()) ? caret : list->CurrentSelection(0);
	if (row >= 0) {
		list->ScrollToItem(row);
		BRect frame = list->ItemFrame(row);
		where = BPoint(std::max(0.0f, frame.left) + 20, frame.bottom);
	}
	SendContextMenu(where);
}

bool ColumnListView::Data::TypeAhead(const char* bytes, uint32 modifiers, bigtime_t when)
{
	if (typeAheadColumn < 0 || bytes == nullptr || bytes[0] == '\0')
		return false;
	if (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY))
		return false;
	bool backspace = uint8(bytes[0]) == B_BACKSPACE;
	if (!backspace && (uint8(bytes[0]) < 0x20 || uint8(bytes[0]) == 0x7f))
		return false;
	bool paused = when - typedWhen > kTypeAheadPause;
	if (backspace) {
		if (typed.empty() || paused) {
			typed.clear();
			return false;
		}
		// One character off the end: its continuation bytes go with it.
		size_t end = typed.size() - 1;
		while (end > 0 && (uint8(typed[end]) & 0xc0) == 0x80)
			end--;
		typed.erase(end);
		typedMatch = -1;
	} else {
		if (paused) {
			typed.clear();
			typedMatch = -1;
		}
		// A space begins no search: it stays the key it was.
		if (typed.empty() && bytes[0] == ' ')
			return false;
		typed += bytes;
	}
	typedWhen = when;
	if (typed.empty())
		return true;

	std::string prefix = folded(typed.c_str());
	// A longer prefix matches no row before the shorter one's first match.
	int32 from = typedMatch >= 0 ? typedMatch : 0;
	int32 count = int32(items.size());
	BString text;
	for (int32 row = from; row < count; row++) {
		text.SetTo("");
		if (!items[row]->GetColumnText(typeAheadColumn, &text))
			continue;
		if (starts_with_folded(text.String(), prefix)) {
			typedMatch = row;
			list->Select(row);
			anchor = caret = row;
			list->ScrollToItem(row);
			return true;
		}
	}
	// Nothing matches: the selection stays where the last match put it.
	return true;
}

void ColumnListView::Data::UpdateToolTip(BPoint where)
{
	int32 row = list->IndexOf(where);
	int32 column = -1;
	BRect cell;
	if (row >= 0) {
		BRect frame = list->ItemFrame(row);
		for (int32 index : shown) {
			const CLVColumn* c = columns[index];
			BRect r(frame.left + c->ColumnBegin(), frame.top, frame.left + c->ColumnEnd(),
			        frame.bottom);
			if (where.x >= r.left && where.x <= r.right) {
				column = index;
				cell = r;
				break;
			}
		}
	}
	// Asked anew on every move: sorting or scrolling puts other text under the pointer.
	BString text;
	if (column < 0 || !items[row]->GetToolTipText(list, cell, column, &text))
		text.SetTo("");
	if (text == tipText.c_str() && (text.Length() == 0 || cell == tipCell))
		return;
	tipText = text.String();
	tipCell = cell;
	if (text.Length() > 0)
		list->SetToolTip(text.String(), cell);
	else
		list->HideToolTip();
}
