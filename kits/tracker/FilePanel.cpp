/*
 * Puts the public panel class in front of a PanelWindow: its calls take the window's lock, then
 * change the panel's Data or go on to the window and its folder model. The user's choice comes
 * back the other way, from the window through Private::Answer() to the target. The caller's thread
 * and the window's thread share Data, which is what the lock is for. When the panel hides,
 * WasHidden() runs first and B_CANCEL is the last thing sent, since the target may then delete the
 * panel.
 */
#include "FilePanel.h"

#include <AppDefs.h>
#include <Application.h>
#include <Autolock.h>
#include <Directory.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

#include "private/FilePanelPrivate.h"
#include "private/PanelWindow.h"

using BPrivate::PanelWindow;

// What the panel keeps outside its window. message is an owned copy, or null for the mode's
// default; filter is borrowed and not deleted here; iteration is the list Rewind() took, and
// iterationIndex the next element to hand out.
struct BFilePanel::Data {
	file_panel_mode mode = B_OPEN_PANEL;
	BMessenger target;
	BMessage* message = nullptr;
	BRefFilter* filter = nullptr;
	bool hideWhenDone = true;
	bool shownBefore = false;
	PanelWindow* window = nullptr;
	std::vector<entry_ref> iteration;
	size_t iterationIndex = 0;
};

namespace
{

// With 0 passed on as it is, the model would refuse every file, because it tests the mask bit by
// bit.
uint32 effective_flavors(uint32 flavors)
{
	return flavors == 0 ? uint32(B_FILE_NODE) : flavors;
}

// Said last: the target may delete the panel as soon as it hears.
void send_cancel(BFilePanel* panel, uint32 answerWhat, BMessenger target)
{
	// After an answer the panel may already be gone, so only its address is used here and it must
	// not be dereferenced. The target comes by value for the same reason.
	BMessage cancel(B_CANCEL);
	cancel.AddInt32("old_what", int32(answerWhat));
	cancel.AddPointer("source", panel);
	target.SendMessage(&cancel);
}

} // namespace

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : fPanelData(new Data)
{
	Data* d = fPanelData;
	d->mode = mode;
	d->target = target != NULL ? *target : be_app_messenger;
	// A copy, so the caller keeps its own message and may delete it.
	d->message = message != NULL ? new BMessage(*message) : nullptr;
	d->filter = filter;
	d->hideWhenDone = hideWhenDone;
	// Saving names one file.
	bool multiple = mode == B_OPEN_PANEL && allowMultipleSelection;
	d->window = new PanelWindow(this, mode, effective_flavors(nodeFlavors), multiple, modal);
	d->window->Model().SetRefFilter(filter);

	// The window must exist by now, as the directory calls below go through it. They lock it
	// again, which is fine because a looper's lock nests.
	BAutolock lock(d->window);
	if (directory != NULL)
		SetPanelDirectory(directory);
	// A null name means that nothing was loaded: no directory was given, or it could not be read.
	// The cast then picks the path overload, where NULL stands for the home folder.
	entry_ref shown;
	GetPanelDirectory(&shown);
	if (shown.name == NULL)
		SetPanelDirectory((const char*)NULL);
}

BFilePanel::~BFilePanel()
{
	// The window goes before Data, since its handlers reach Data through the panel.
	Data* d = fPanelData;
	if (d->window->Lock())
		d->window->Quit();
	delete d->message;
	delete d;
}

// #pragma mark - showing

void BFilePanel::Show()
{
	Data* d = fPanelData;
	BAutolock lock(d->window);
	// A window counts as hidden until its first Show(), so a new panel goes on to the steps below.
	if (!d->window->IsHidden()) {
		d->window->Activate();
		return;
	}
	if (!d->shownBefore) {
		d->window->CenterOnScreen();
		d->shownBefore = true;
	}
	// What changed in the folder while the panel was hidden shows now.
	d->window->Refresh();
	d->window->FocusStart();
	d->window->Show();
}

// The window's Cancel() ends here too. A panel that is already hidden returns early, without a
// second hook call or B_CANCEL.
void BFilePanel::Hide()
{
	Data* d = fPanelData;
	BAutolock lock(d->window);
	if (d->window->IsHidden())
		return;
	d->window->Hide();
	// Before the notice: once the target has it, the panel may be deleted
	// while its window's thread is still here.
	WasHidden();
	send_cancel(this, Private(this).AnswerMessage().what, d->target);
}

bool BFilePanel::IsShowing() const
{
	BAutolock lock(fPanelData->window);
	return !fPanelData->window->IsHidden();
}

void BFilePanel::WasHidden() {}

void BFilePanel::SelectionChanged() {}

void BFilePanel::SendMessage(const BMessenger* target, BMessage* message)
{
	if (target != NULL && message != NULL)
		target->SendMessage(message);
}

void BFilePanel::CompleteSaveName(BString*) {}

// #pragma mark - state

BWindow* BFilePanel::Window() const
{
	return fPanelData->window;
}

BMessenger BFilePanel::Messenger() const
{
	return fPanelData->target;
}

file_panel_mode BFilePanel::PanelMode() const
{
	return fPanelData->mode;
}

BRefFilter* BFilePanel::RefFilter() const
{
	return fPanelData->filter;
}

// The name in ref is null while no folder has been read; the constructor relies on that.
void BFilePanel::GetPanelDirectory(entry_ref* ref) const
{
	if (ref == NULL)
		return;
	BAutolock lock(fPanelData->window);
	*ref = fPanelData->window->Model().Folder();
}

uint32 BFilePanel::NodeFlavors() const
{
	BAutolock lock(fPanelData->window);
	return fPanelData->window->Model().NodeFlavors();
}

bool BFilePanel::IsShowingHidden() const
{
	BAutolock lock(fPanelData->window);
	return fPanelData->window->Model().ShowsHidden();
}

void BFilePanel::SetTarget(BMessenger target)
{
	BAutolock lock(fPanelData->window);
	fPanelData->target = target;
}

// The answer is built from this copy when it is sent, so a new message counts from the next answer
// on, even with the panel open.
void BFilePanel::SetMessage(BMessage* message)
{
	BAutolock lock(fPanelData->window);
	delete fPanelData->message;
	fPanelData->message = message != NULL ? new BMessage(*message) : nullptr;
}

// Kept twice: here for RefFilter(), in the model for reading. Entries are filtered as the folder
// is read, so the new filter shows only after Refresh(). The caller keeps ownership, and the
// filter must live as long as the panel uses it.
void BFilePanel::SetRefFilter(BRefFilter* filter)
{
	BAutolock lock(fPanelData->window);
	fPanelData->filter = filter;
	fPanelData->window->Model().SetRefFilter(filter);
	fPanelData->window->Refresh();
}

void BFilePanel::SetSaveText(const char* text)
{
	BAutolock lock(fPanelData->window);
	fPanelData->window->SetSaveText(text);
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
	BAutolock lock(fPanelData->window);
	fPanelData->window->SetButtonLabel(button, label);
}

void BFilePanel::SetNodeFlavors(uint32 flavors)
{
	BAutolock lock(fPanelData->window);
	fPanelData->window->SetNodeFlavors(effective_flavors(flavors));
}

void BFilePanel::SetShowHidden(bool show)
{
	BAutolock lock(fPanelData->window);
	fPanelData->window->SetShowHidden(show);
}

// #pragma mark - folder

void BFilePanel::SetPanelDirectory(const BEntry* entry)
{
	// The overloads lead into each other: a path or directory becomes an entry, the entry a ref,
	// and the ref version checks and loads it.
	entry_ref ref;
	if (entry != NULL && entry->GetRef(&ref) == B_OK)
		SetPanelDirectory(&ref);
}

void BFilePanel::SetPanelDirectory(const BDirectory* directory)
{
	BEntry entry;
	if (directory != NULL && directory->GetEntry(&entry) == B_OK)
		SetPanelDirectory(&entry);
}

void BFilePanel::SetPanelDirectory(const entry_ref* ref)
{
	if (ref == NULL)
		return;
	// A link to a folder is followed to the folder.
	BEntry entry(ref, true);
	// Filled from the followed entry, so it names the folder itself and not the link.
	entry_ref folder;
	if (entry.InitCheck() != B_OK || !entry.IsDirectory() || entry.GetRef(&folder) != B_OK)
		return;
	BAutolock lock(fPanelData->window);
	fPanelData->window->SetFolder(folder);
}

void BFilePanel::SetPanelDirectory(const char* path)
{
	// Declared outside the if because path points into it until the entry is made.
	BPath home;
	if (path == NULL) {
		// No folder named: the home folder.
		if (find_directory(B_USER_DIRECTORY, &home) != B_OK)
			return;
		path = home.Path();
	}
	BEntry entry(path);
	SetPanelDirectory(&entry);
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone)
{
	BAutolock lock(fPanelData->window);
	fPanelData->hideWhenDone = hideWhenDone;
}

bool BFilePanel::HidesWhenDone() const
{
	BAutolock lock(fPanelData->window);
	return fPanelData->hideWhenDone;
}

void BFilePanel::Refresh()
{
	BAutolock lock(fPanelData->window);
	fPanelData->window->Refresh();
}

// Takes a snapshot, so later clicks do not disturb the iteration. Before the first call the list
// is empty.
void BFilePanel::Rewind()
{
	BAutolock lock(fPanelData->window);
	fPanelData->iteration = fPanelData->window->SelectedRefs();
	fPanelData->iterationIndex = 0;
}

status_t BFilePanel::GetNextSelectedRef(entry_ref* ref)
{
	if (ref == NULL)
		return B_BAD_VALUE;
	BAutolock lock(fPanelData->window);
	Data* d = fPanelData;
	// With two refs the calls return elements 0 and 1; the third finds 2 >= 2 and fails, as do
	// later ones until Rewind().
	if (d->iterationIndex >= d->iteration.size())
		return B_ENTRY_NOT_FOUND;
	*ref = d->iteration[d->iterationIndex++];
	return B_OK;
}

// #pragma mark - Private

BMessage BFilePanel::Private::AnswerMessage() const
{
	const Data* d = fPanel->fPanelData;
	if (d->message != NULL)
		return *d->message;
	return BMessage(d->mode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED) : uint32(B_REFS_RECEIVED));
}

void BFilePanel::Private::Answer(BMessage* message)
{
	Data* d = fPanel->fPanelData;
	BAutolock lock(d->window);
	// Copied now, as the panel may be gone once the target has the answer, and a subclass's
	// SendMessage() may change the message.
	BMessenger target = d->target;
	uint32 what = message->what;
	// Decided once, before hiding: asked again afterwards, IsHidden() would be true and B_CANCEL
	// would be left out.
	bool hide = d->hideWhenDone && !d->window->IsHidden();
	// The hooks run before the target hears of the answer, as the target
	// may delete the panel then.
	if (hide) {
		d->window->Hide();
		fPanel->WasHidden();
	}
	fPanel->SendMessage(&target, message);
	if (hide)
		send_cancel(fPanel, what, target);
}

bool BFilePanel::Private::HidesWhenDone() const
{
	return fPanel->fPanelData->hideWhenDone;
}
