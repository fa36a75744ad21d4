// A window for choosing files to open, a name to save under, or a folder.
// The panel is a window of the interface kit: its first child is the
// background view, and in save mode the name box is the BTextControl named
// "text view" below it, so a subclass can add its own controls to the tree.
//
// Messages go to the target (the application when none is given):
//   open, files        B_REFS_RECEIVED with "refs" (or SetMessage()'s, with "refs")
//   open, folders only the SetMessage() message with "refs"
//   save               B_SAVE_REQUESTED with "directory" and "name"
//   hidden             B_CANCEL with "old_what" and "source" (the panel)
#ifndef _FILE_PANEL_H
#define _FILE_PANEL_H

#include <sys/stat.h>

#include <Entry.h>
#include <Messenger.h>
#include <StorageDefs.h>

class BDirectory;
class BMessage;
class BString;
class BNode;
class BWindow;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };

enum file_panel_button { B_CANCEL_BUTTON, B_DEFAULT_BUTTON };

// Decides which entries the panel lists; folders it refuses cannot be entered.
class BRefFilter
{
public:
	virtual ~BRefFilter() {}
	// mimeType is the entry's type as the storage kit sees it, or "".
	virtual bool Filter(const entry_ref* ref, BNode* node, struct stat* st,
	                    const char* mimeType) = 0;
};

class BFilePanel
{
public:
	// nodeFlavors 0 means files (B_FILE_NODE); B_DIRECTORY_NODE alone makes
	// a folder panel. A NULL directory starts in the home folder.
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = NULL,
	           const entry_ref* directory = NULL, uint32 nodeFlavors = 0,
	           bool allowMultipleSelection = true, BMessage* message = NULL,
	           BRefFilter* filter = NULL, bool modal = false, bool hideWhenDone = true);
	virtual ~BFilePanel();

	void Show();
	void Hide();
	bool IsShowing() const;

	// Hooks, called on the panel window's thread.
	virtual void WasHidden();
	virtual void SelectionChanged();
	// Sends the panel's answer; a subclass may add fields to message first.
	virtual void SendMessage(const BMessenger* target, BMessage* message);
	// Save mode: the name about to be saved, before it is looked for in the folder; a
	// subclass may complete it (a suffix, say), and the name box then shows it.
	virtual void CompleteSaveName(BString* name);

	BWindow* Window() const;
	BMessenger Messenger() const;
	file_panel_mode PanelMode() const;
	BRefFilter* RefFilter() const;
	void GetPanelDirectory(entry_ref* ref) const;
	uint32 NodeFlavors() const;
	bool IsShowingHidden() const;

	void SetTarget(BMessenger target);
	// The panel keeps a copy; NULL restores the default message.
	void SetMessage(BMessage* message);
	void SetRefFilter(BRefFilter* filter);
	void SetSaveText(const char* text);
	void SetButtonLabel(file_panel_button button, const char* label);
	void SetNodeFlavors(uint32 flavors);
	// Entries whose name starts with a dot are left out unless shown.
	void SetShowHidden(bool show);

	// A path or entry that is not a readable folder leaves the panel where it is.
	void SetPanelDirectory(const BEntry* entry);
	void SetPanelDirectory(const BDirectory* directory);
	void SetPanelDirectory(const entry_ref* ref);
	void SetPanelDirectory(const char* path);

	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const;

	// Reads the folder again.
	void Refresh();
	// The selected entries, one by one; B_ENTRY_NOT_FOUND after the last.
	void Rewind();
	status_t GetNextSelectedRef(entry_ref* ref);

	class Private;

private:
	friend class Private;

	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;

	struct Data;
	Data* fPanelData;
};

#endif
