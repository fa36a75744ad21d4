/*
 * Runs the panel's window: it builds the controls, turns keys and messages into actions, and puts
 * the answer together. Moving to a folder loads the model first, and _ShowEntries() then copies
 * the entries into the list. A choice ends in _SendRefs() or _SendSave(), which fill a copy of the
 * panel's message and pass it to Private::Answer(). Saving over an existing file waits in
 * fPendingFolder and fPendingName until the alert replies. The methods expect the window to be
 * locked, as it is in its own handlers; BFilePanel takes the lock for calls from outside.
 */
#include "PanelWindow.h"

#include <string.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Button.h>
#include <CheckBox.h>
#include <Directory.h>
#include <FindDirectory.h>
#include <Invoker.h>
#include <MessageFilter.h>
#include <Path.h>
#include <String.h>
#include <TextControl.h>
#include <View.h>

#include "FilePanelPrivate.h"
#include "PanelDefs.h"
#include "PanelFormat.h"
#include "PanelList.h"
#include "ServerSync.h"

namespace BPrivate
{

// Subclasses find the panel's views by these names, so changing one breaks their lookups.
const char* const kPanelBackgroundName = "BackView";
const char* const kPanelNameBoxName = "text view";
const char* const kPanelPathBoxName = "path";
const char* const kPanelListName = "PoseView";
const char* const kPanelDefaultButtonName = "default button";
const char* const kPanelCancelButtonName = "cancel button";
const char* const kPanelUpButtonName = "up button";
const char* const kPanelHomeButtonName = "home button";
const char* const kPanelHiddenBoxName = "hidden box";

namespace
{

// Both edges count, so this is 560 by 380 pixels.
const BRect kPanelFrame(0, 0, 559, 379);
const float kMargin = 8;
const float kButtonWidth = 84;
const float kRowHeight = 24;
// Keys typed further apart than this start a new name.
const bigtime_t kTypeAheadPause = 1000000;
// Kept apart from kMsgPanelHidden: the shortcut has to flip the setting, while the check box has
// already flipped itself and only needs reading.
const uint32 kMsgToggleHidden = 'fpTH';

const char* const kOpenTitle = "Open";
const char* const kSaveTitle = "Save";
const char* const kFolderTitle = "Select a folder";

// Sees key presses before the focused view does; a key that HandleKey() takes never reaches that
// view.
class PanelKeyFilter : public BMessageFilter
{
public:
	PanelKeyFilter(PanelWindow* window) : BMessageFilter(B_KEY_DOWN), fWindow(window) {}

	filter_result Filter(BMessage* message, BHandler**) override
	{
		return fWindow->HandleKey(message) ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE;
	}

private:
	PanelWindow* fWindow;
};

// Follows links, so a link to a folder counts as one.
bool is_folder(const entry_ref& ref)
{
	BEntry entry(&ref, true);
	return entry.InitCheck() == B_OK && entry.IsDirectory();
}

// B_OK does not mean that the entry exists: a BEntry also accepts a missing last part in an
// existing folder. That is why _PathEntered() and _AcceptSave() ask is_folder() as well.
status_t ref_for_path(const std::string& path, entry_ref* ref)
{
	BEntry entry(path.c_str());
	status_t status = entry.InitCheck();
	if (status != B_OK)
		return status;
	return entry.GetRef(ref);
}

std::string path_of(const entry_ref& ref)
{
	BPath path(&ref);
	return path.InitCheck() == B_OK ? path.Path() : std::string();
}

} // namespace

PanelWindow::PanelWindow(BFilePanel* panel, file_panel_mode mode, uint32 flavors,
                         bool multipleSelection, bool modal)
    : BWindow(kPanelFrame,
              mode == B_SAVE_PANEL          ? kSaveTitle
              : flavors == B_DIRECTORY_NODE ? kFolderTitle
                                            : kOpenTitle,
              B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fPanel(panel), fMode(mode)
{
	// Comes before _Build(), which reads the flavors for the button's label.
	fModel.SetNodeFlavors(flavors);
	if (modal)
		SetFeel(B_MODAL_APP_WINDOW_FEEL);
	SetSizeLimits(420, 10000, 260, 10000);
	AddCommonFilter(new PanelKeyFilter(this));
	AddShortcut('h', 0, new BMessage(kMsgToggleHidden));
	_Build(multipleSelection);
}

// Deleted here because the list's destructor still uses its view; BWindow takes the views down
// only after this body.
PanelWindow::~PanelWindow()
{
	delete fList;
}

void PanelWindow::_Build(bool multipleSelection)
{
	BRect bounds = Bounds();
	fBackground = new BView(bounds, kPanelBackgroundName, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fBackground->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(fBackground);

	// x is the left edge of the next control: 8 for Up, 72 for Home, 140 for the path box.
	float x = kMargin;
	BButton* up = new BButton(BRect(x, kMargin, x + 59, kMargin + kRowHeight), kPanelUpButtonName,
	                          "Up", new BMessage(kMsgPanelUp));
	fBackground->AddChild(up);
	x += 60 + 4;
	BButton* home = new BButton(BRect(x, kMargin, x + 59, kMargin + kRowHeight),
	                            kPanelHomeButtonName, "Home", new BMessage(kMsgPanelHome));
	fBackground->AddChild(home);
	x += 60 + kMargin;

	float hiddenLeft = bounds.right - kMargin - 110;
	fPathBox = new BTextControl(
	    BRect(x, kMargin + 2, hiddenLeft - kMargin, kMargin + kRowHeight - 2), kPanelPathBoxName,
	    "Folder:", "", NULL, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	fPathBox->SetDivider(fPathBox->StringWidth("Folder:") + 6);
	fBackground->AddChild(fPathBox);
	fHiddenBox = new BCheckBox(
	    BRect(hiddenLeft, kMargin + 2, bounds.right - kMargin, kMargin + kRowHeight - 2),
	    kPanelHiddenBoxName, "Show hidden", new BMessage(kMsgPanelHidden),
	    B_FOLLOW_RIGHT | B_FOLLOW_TOP);
	fBackground->AddChild(fHiddenBox);

	// At the starting size this is 379 - 8 - 24 = 347, and the list runs from 40 to 339, one
	// margin short of the buttons.
	float bottomRow = bounds.bottom - kMargin - kRowHeight;
	BRect listFrame(kMargin, kMargin * 2 + kRowHeight, bounds.right - kMargin, bottomRow - kMargin);
	fList = new PanelList(listFrame, multipleSelection);
	fBackground->AddChild(fList->Container());
	fList->SetTarget(this);

	BRect button(bounds.right - kMargin - kButtonWidth, bottomRow, bounds.right - kMargin,
	             bottomRow + kRowHeight);
	const char* label = fMode == B_SAVE_PANEL                      ? "Save"
	                    : fModel.NodeFlavors() == B_DIRECTORY_NODE ? "Select"
	                                                               : "Open";
	fDefaultButton = new BButton(button, kPanelDefaultButtonName, label,
	                             new BMessage(kMsgPanelAccept), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	// Moves the rectangle itself, from 467 to 375. The name box below relies on that and ends at
	// 375 - 24 = 351.
	button.OffsetBy(-kButtonWidth - kMargin, 0);
	fCancelButton = new BButton(button, kPanelCancelButtonName, "Cancel",
	                            new BMessage(kMsgPanelCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fBackground->AddChild(fCancelButton);
	fBackground->AddChild(fDefaultButton);
	fDefaultButton->MakeDefault(true);

	// Open panels have no name box, so code that serves both modes must test fNameBox first.
	if (fMode == B_SAVE_PANEL) {
		fNameBox = new BTextControl(
		    BRect(kMargin, bottomRow + 2, button.left - kMargin * 3, bottomRow + kRowHeight - 2),
		    kPanelNameBoxName, "Name:", "", NULL, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
		fNameBox->SetDivider(fNameBox->StringWidth("Name:") + 6);
		fNameBox->SetModificationMessage(new BMessage(kMsgPanelNameEdited));
		fBackground->AddChild(fNameBox);
	}
}

void PanelWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgPanelAccept:
		Accept();
		break;
	case kMsgPanelCancel:
		Cancel();
		break;
	case kMsgPanelUp:
		_GoUp();
		break;
	case kMsgPanelHome:
		_GoHome();
		break;
	case kMsgPanelHidden:
		SetShowHidden(fHiddenBox->Value() == B_CONTROL_ON);
		break;
	case kMsgToggleHidden:
		SetShowHidden(!fModel.ShowsHidden());
		break;
	// Posted by HandleKey() for Enter in a text box; "path" tells which of the two boxes it was.
	case kMsgPanelEnter:
		if (message->GetBool("path", false))
			_PathEntered();
		else
			Accept();
		break;
	case kMsgPanelNameEdited:
		_NameEdited();
		break;
	case kMsgPanelSelected:
		_SelectionChanged();
		break;
	case kMsgPanelInvoked:
		_Invoked();
		break;
	case kMsgPanelReplace: {
		// Stays -1 when the reply has no "which", and so counts as a refusal. Both replies clear
		// the pending save, so a later one finds no folder name and sends nothing.
		int32 which = -1;
		message->FindInt32("which", &which);
		// The buttons are "Cancel" (0) and "Replace" (1).
		if (which == 1 && fPendingFolder.name != NULL)
			_SendSave(fPendingFolder, fPendingName);
		fPendingFolder = entry_ref();
		fPendingName.clear();
		break;
	}
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

bool PanelWindow::QuitRequested()
{
	// The close box only hides the panel; the panel's owner deletes it.
	Cancel();
	return false;
}

// #pragma mark - folder

status_t PanelWindow::SetFolder(const entry_ref& folder)
{
	// On failure model and list both stay as they were, so a caller can report the error and leave
	// the user in the old folder.
	status_t status = fModel.SetTo(folder);
	if (status != B_OK)
		return status;
	_ShowEntries();
	return B_OK;
}

void PanelWindow::Refresh()
{
	// The selection is remembered by name, since rows shift when entries come and go. A selection
	// of several rows is not restored.
	std::vector<int32> rows = fList->SelectedRows();
	std::string selected;
	if (rows.size() == 1)
		selected = fList->EntryAt(rows[0])->name;
	// Reload() also fails when no folder has been read yet, so that case ends in the home folder
	// too.
	if (fModel.Reload() != B_OK) {
		// The folder went away: the home folder is always there.
		_GoHome();
		return;
	}
	_ShowEntries(selected.empty() ? NULL : selected.c_str());
}

void PanelWindow::SetShowHidden(bool show)
{
	// The box is brought into line first, as the change may come from the shortcut or the program.
	// The folder is read again only if the setting really changes.
	if (fHiddenBox->Value() != (show ? B_CONTROL_ON : B_CONTROL_OFF))
		fHiddenBox->SetValue(show ? B_CONTROL_ON : B_CONTROL_OFF);
	if (show == fModel.ShowsHidden())
		return;
	fModel.SetShowHidden(show);
	Refresh();
}

void PanelWindow::SetNodeFlavors(uint32 flavors)
{
	fModel.SetNodeFlavors(flavors);
	Refresh();
}

void PanelWindow::SetSaveText(const char* text)
{
	if (fNameBox == nullptr)
		return;
	fSettingName = true;
	fNameBox->SetText(text != NULL ? text : "");
	fSettingName = false;
}

void PanelWindow::SetButtonLabel(file_panel_button button, const char* label)
{
	BButton* target = button == B_CANCEL_BUTTON ? fCancelButton : fDefaultButton;
	target->SetLabel(label != NULL ? label : "");
}

std::vector<entry_ref> PanelWindow::SelectedRefs() const
{
	std::vector<entry_ref> refs;
	for (int32 row : fList->SelectedRows())
		refs.push_back(fList->EntryAt(row)->ref);
	return refs;
}

void PanelWindow::FocusStart()
{
	if (fNameBox != nullptr)
		fNameBox->MakeFocus(true);
	else
		fList->MakeFocus();
}

void PanelWindow::_ShowEntries(const char* selectName)
{
	std::vector<FolderEntry> entries;
	entries.reserve(fModel.CountEntries());
	for (int32 i = 0; i < fModel.CountEntries(); i++)
		entries.push_back(fModel.EntryAt(i));
	fList->SetEntries(entries);
	fPathBox->SetText(path_of(fModel.Folder()).c_str());
	if (selectName != NULL) {
		// Searched in the list and not with the model's IndexOf(), because the list may be sorted
		// by another column.
		std::vector<const FolderEntry*> shown = fList->Entries();
		for (size_t i = 0; i < shown.size(); i++) {
			if (shown[i]->name == selectName) {
				fList->Select(int32(i));
				fList->ScrollToRow(int32(i));
				break;
			}
		}
	}
	// Letters typed for the old rows must not become the start of a name among the new ones.
	fTypeAhead.clear();
}

void PanelWindow::_GoUp()
{
	entry_ref parent;
	// At the root there is no parent, and the panel stays where it is.
	if (fModel.GetParent(&parent) != B_OK)
		return;
	// Taken before SetTo(), which replaces the folder.
	std::string child = fModel.Folder().name != NULL ? fModel.Folder().name : "";
	if (fModel.SetTo(parent) != B_OK)
		return;
	// The folder we came from stays in view, selected.
	_ShowEntries(child.c_str());
}

void PanelWindow::_GoHome()
{
	BPath home;
	entry_ref ref;
	if (find_directory(B_USER_DIRECTORY, &home) != B_OK || ref_for_path(home.Path(), &ref) != B_OK)
		return;
	SetFolder(ref);
}

void PanelWindow::_PathEntered()
{
	std::string typed = fPathBox->Text();
	// In "/boot/home", typing "../x" gives "/boot/x".
	std::string path = absolute_typed_path(typed.c_str(), path_of(fModel.Folder()).c_str());
	if (path.empty())
		return;
	entry_ref ref;
	// An existing folder is simply shown. Anything else has to lie in an existing folder, which is
	// then shown with the file selected or, when saving, with its name in the name box.
	if (ref_for_path(path, &ref) == B_OK && is_folder(ref)) {
		if (SetFolder(ref) != B_OK)
			_ShowError("The folder \"" + path + "\" cannot be read.");
		return;
	}
	BEntry entry(path.c_str());
	BEntry parent;
	entry_ref parentRef;
	if (entry.InitCheck() != B_OK || entry.GetParent(&parent) != B_OK ||
	    parent.GetRef(&parentRef) != B_OK || !is_folder(parentRef)) {
		_ShowError("There is no folder \"" + path + "\".");
		return;
	}
	// A file, or a new name when saving: go to its folder and take the name.
	if (!entry.Exists() && fMode != B_SAVE_PANEL) {
		_ShowError("There is no file or folder \"" + path + "\".");
		return;
	}
	if (SetFolder(parentRef) != B_OK) {
		_ShowError("The folder \"" + path_of(parentRef) + "\" cannot be read.");
		return;
	}
	if (fMode == B_SAVE_PANEL) {
		SetSaveText(entry.Name());
		fNameBox->MakeFocus(true);
	} else {
		// Fills the list a second time, because SetFolder() shows the folder with nothing
		// selected.
		_ShowEntries(entry.Name());
		fList->MakeFocus();
	}
}

// #pragma mark - selection

void PanelWindow::_SelectionChanged()
{
	if (fMode == B_SAVE_PANEL) {
		// A file chosen in the list lends its name to the name box.
		std::vector<int32> rows = fList->SelectedRows();
		// Comparing first ends the round trip with _NameEdited(): a typed name selects its row,
		// and that selection finds the same text here and leaves the box alone.
		if (rows.size() == 1 && !fList->EntryAt(rows[0])->isDirectory &&
		    strcmp(fNameBox->Text(), fList->EntryAt(rows[0])->name.c_str()) != 0)
			SetSaveText(fList->EntryAt(rows[0])->name.c_str());
	}
	// Called after the name box has changed, so a subclass's hook sees the new name.
	fPanel->SelectionChanged();
}

void PanelWindow::_NameEdited()
{
	if (fSettingName)
		return;
	// Typing a name that is in the folder selects it.
	std::vector<const FolderEntry*> shown = fList->Entries();
	// Compared exactly, letter case included, unlike type-ahead.
	const char* name = fNameBox->Text();
	for (size_t i = 0; i < shown.size(); i++) {
		if (shown[i]->name == name) {
			std::vector<int32> rows = fList->SelectedRows();
			if (rows.size() != 1 || rows[0] != int32(i)) {
				fList->Select(int32(i));
				fList->ScrollToRow(int32(i));
			}
			return;
		}
	}
	// A name that is not in the folder leaves nothing selected, so list and box do not contradict
	// each other.
	if (!fList->SelectedRows().empty())
		fList->DeselectAll();
}

void PanelWindow::_Invoked()
{
	std::vector<int32> rows = fList->SelectedRows();
	if (rows.size() == 1 && fList->EntryAt(rows[0])->isDirectory) {
		// A double-clicked folder is entered, in every mode.
		entry_ref folder = fList->EntryAt(rows[0])->ref;
		// A link is followed before entering, so going up afterwards leads to the parent of the
		// real folder, not of the link.
		BEntry entry(&folder, true);
		entry_ref resolved;
		if (entry.GetRef(&resolved) == B_OK && SetFolder(resolved) != B_OK)
			_ShowError("The folder \"" + path_of(resolved) + "\" cannot be read.");
		return;
	}
	if (fMode == B_OPEN_PANEL)
		_AcceptOpen();
	else
		_AcceptSave();
}

// #pragma mark - keys

bool PanelWindow::HandleKey(BMessage* message)
{
	int32 rawChar = 0, modifiers = 0;
	message->FindInt32("raw_char", &rawChar);
	message->FindInt32("modifiers", &modifiers);
	const char* bytes = NULL;
	message->FindString("bytes", &bytes);
	BView* focus = CurrentFocus();
	// The focus in a text control is on the text view inside it, so the parent is compared as
	// well.
	bool pathFocused = focus != NULL && (focus == fPathBox || focus->Parent() == fPathBox);
	bool nameFocused =
	    focus != NULL && fNameBox != nullptr && (focus == fNameBox || focus->Parent() == fNameBox);
	bool listFocused = fList->IsFocus();

	// The keys from here down to the test of listFocused work wherever the focus is; those after
	// it belong to the list alone.
	if (rawChar == B_ESCAPE) {
		Cancel();
		return true;
	}
	// On the list of a file panel Enter acts like a double click, so it enters a selected folder.
	// In a folder panel it accepts instead, so the selected folder is the choice.
	if (rawChar == B_ENTER) {
		if (pathFocused || nameFocused) {
			// Keys typed just before may still be on their way into the box.
			BMessage enter(kMsgPanelEnter);
			enter.AddBool("path", pathFocused);
			server::SendAfterPending(BMessenger(this), enter);
		} else if (listFocused && fMode == B_OPEN_PANEL && fModel.NodeFlavors() != B_DIRECTORY_NODE)
			_Invoked();
		else
			Accept();
		return true;
	}
	if (rawChar == B_UP_ARROW && (modifiers & (B_OPTION_KEY | B_COMMAND_KEY)) != 0) {
		_GoUp();
		return true;
	}
	// Keys that are not taken go on to the focused view, so Backspace still edits text in the
	// boxes.
	if (!listFocused || (modifiers & (B_COMMAND_KEY | B_OPTION_KEY)) != 0)
		return false;
	if (rawChar == B_BACKSPACE) {
		_GoUp();
		return true;
	}
	// Takes printable characters only. Without the cast, bytes from 0x80 up would be negative
	// where char is signed, and names starting with such a character could not be typed.
	if (bytes != NULL && (uint8)bytes[0] >= 0x20 && bytes[0] != 0x7f) {
		_TypeAhead(bytes);
		return true;
	}
	return false;
}

void PanelWindow::_TypeAhead(const char* bytes)
{
	// "r" and "e" typed within a second look for "r", then for "re". The time moves on with every
	// key, so the pause is counted between keys and not from the first one.
	bigtime_t now = system_time();
	if (now - fLastTypeAhead > kTypeAheadPause)
		fTypeAhead.clear();
	fLastTypeAhead = now;
	fTypeAhead += bytes;
	int32 row = FolderModel::FindPrefix(fList->Entries(), fTypeAhead.c_str());
	// Without a match the selection stays, and the typed text is kept until the pause.
	if (row < 0)
		return;
	fList->Select(row);
	fList->ScrollToRow(row);
}

// #pragma mark - answers

void PanelWindow::Accept()
{
	if (fMode == B_OPEN_PANEL)
		_AcceptOpen();
	else
		_AcceptSave();
}

void PanelWindow::Cancel()
{
	fPanel->Hide();
}

void PanelWindow::_AcceptOpen()
{
	std::vector<int32> rows = fList->SelectedRows();
	// Only a pure folder panel may answer with nothing selected; with any other flavor set, an
	// empty selection falls through and does nothing.
	if (fModel.NodeFlavors() == B_DIRECTORY_NODE && rows.empty()) {
		// Nothing selected in a folder panel: the folder shown is the choice.
		_SendRefs({fModel.Folder()});
		return;
	}
	std::vector<entry_ref> chosen;
	// Rows that may not be chosen are passed over: in a panel for files, a folder and two files
	// selected together give two refs.
	for (int32 row : rows) {
		if (fModel.IsChoosable(*fList->EntryAt(row)))
			chosen.push_back(fList->EntryAt(row)->ref);
	}
	if (chosen.empty()) {
		// A single row that cannot be chosen is a folder, since files are listed and choosable by
		// the same mask. _Invoked() therefore enters it and does not come back here.
		if (rows.size() == 1)
			_Invoked();
		return;
	}
	_SendRefs(chosen);
}

void PanelWindow::_AcceptSave()
{
	std::vector<int32> rows = fList->SelectedRows();
	// With the focus on the list a selected folder is entered; with the focus elsewhere the typed
	// name counts.
	if (fList->IsFocus() && rows.size() == 1 && fList->EntryAt(rows[0])->isDirectory) {
		_Invoked();
		return;
	}
	std::string typed = fNameBox->Text();
	if (typed.empty())
		return;
	std::string path = absolute_typed_path(typed.c_str(), path_of(fModel.Folder()).c_str());
	entry_ref target;
	if (ref_for_path(path, &target) == B_OK && is_folder(target)) {
		// A folder's name or path leads there; the name is still to come.
		if (SetFolder(target) != B_OK) {
			_ShowError("The folder \"" + path + "\" cannot be read.");
			return;
		}
		SetSaveText("");
		fNameBox->MakeFocus(true);
		return;
	}
	// path is absolute and folded, so there is a slash to find: "/a/b" splits into "/a" and "b",
	// and "/a" into "/" and "a".
	size_t slash = path.rfind('/');
	std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
	std::string name = path.substr(slash + 1);
	entry_ref folder;
	if (ref_for_path(folderPath, &folder) != B_OK || !is_folder(folder)) {
		_ShowError("There is no folder \"" + folderPath + "\".");
		return;
	}
	// Folding has removed a final slash from path, so "new/" can be recognized only in the typed
	// text.
	if (typed.back() == '/' || name == "." || name == "..") {
		_ShowError("\"" + typed + "\" is not a file name.");
		return;
	}
	BString completed(name.c_str());
	fPanel->CompleteSaveName(&completed);
	// An empty result or one with a slash is ignored, so the hook can change the name but not move
	// the save to another folder.
	if (completed.Length() > 0 && completed.FindFirst('/') < 0 && name != completed.String()) {
		// Keeps the typed folder part: "docs/a" completed to "a.txt" leaves "docs/" and shows
		// "docs/a.txt".
		if (typed.size() >= name.size() &&
		    typed.compare(typed.size() - name.size(), name.size(), name) == 0)
			typed = typed.substr(0, typed.size() - name.size()) + completed.String();
		else
			typed = completed.String();
		name = completed.String();
		// path has to follow the new name, as the test for an existing file below uses it. The
		// root is left out so that the path does not start with two slashes.
		path = (folderPath == "/" ? "" : folderPath) + "/" + name;
		SetSaveText(typed.c_str());
	}
	// The limit includes the closing null byte, so a name of exactly that length is refused. It
	// counts bytes, not characters.
	if (name.size() >= B_FILE_NAME_LENGTH) {
		_ShowError("The name is too long.");
		return;
	}
	BEntry existing(path.c_str());
	if (existing.Exists()) {
		_AskReplace(folder, name);
		return;
	}
	_SendSave(folder, name);
}

void PanelWindow::_AskReplace(const entry_ref& folder, const std::string& name)
{
	// Held here because Go() with an invoker returns at once; the reply arrives later as
	// kMsgPanelReplace. Waiting for it in this call would stop the window's thread.
	fPendingFolder = folder;
	fPendingName = name;
	BAlert* alert = new BAlert(
	    "Replace",
	    ("The file \"" + name + "\" already exists in this folder.\nDo you want to replace it?")
	        .c_str(),
	    "Cancel", "Replace", NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	// Button 0 is "Cancel", so Escape never replaces a file.
	alert->SetShortcut(0, B_ESCAPE);
	alert->Go(new BInvoker(new BMessage(kMsgPanelReplace), this));
}

void PanelWindow::_SendRefs(const std::vector<entry_ref>& refs)
{
	// The refs are added to a copy, so fields the program put into its own message go along and do
	// not pile up from one answer to the next.
	BMessage message = BFilePanel::Private(fPanel).AnswerMessage();
	for (const entry_ref& ref : refs)
		message.AddRef("refs", &ref);
	_Finish(&message);
}

void PanelWindow::_SendSave(const entry_ref& folder, const std::string& name)
{
	BMessage message = BFilePanel::Private(fPanel).AnswerMessage();
	// Only says where to save: no file is created or replaced here, that is left to the receiver.
	message.AddRef("directory", &folder);
	message.AddString("name", name.c_str());
	_Finish(&message);
}

void PanelWindow::_Finish(BMessage* message)
{
	BFilePanel::Private(fPanel).Answer(message);
}

void PanelWindow::_ShowError(const std::string& text)
{
	BAlert* alert =
	    new BAlert("Error", text.c_str(), "OK", NULL, NULL, B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	// Without an invoker the alert returns at once and sends no reply, so the panel stays usable
	// behind it.
	alert->Go(NULL);
}

} // namespace BPrivate
