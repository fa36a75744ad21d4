// The content of an archive window: the extract button, the destination
// field, the browse button and the entry list, with the view's own archivers,
// its entry records and its current archive.
#ifndef T_VARCHIVER_VIEW_H
#define T_VARCHIVER_VIEW_H

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <Entry.h>
#include <TKVLDlgView.h>

#include "TArchiverItem.h"
#include "TDragOutFolder.h"
#include "TItemInfo.h"

class BButton;
class BPopUpMenu;
class BHandler;
class BMessage;
class BTextControl;
class ColumnListView;
class TNorpaArchiver;
class TOpenedEntries;
class TPasswordDialog;

class TVArchiverView : public korvel::TKVLDlgView
{
public:
	TVArchiverView(BRect frame);
	virtual ~TVArchiverView();

	virtual void MessageReceived(BMessage* message);
	virtual void AttachedToWindow();

	void LayoutCompos();

	// Archivers: the add-ons of both folders in load order, the raw one last.
	std::vector<TNorpaArchiver*>* Archivers();
	void LoadNorpaArchiver();
	void LoadNorpaArchiver(const char* folder);
	// The archiver that should open the file; never null while the raw one is listed.
	TNorpaArchiver* FindMelter(const entry_ref& ref);
	// This view's archiver for archiver: itself when it is one of the view's,
	// else the view's archiver of the same class; null when there is none.
	TNorpaArchiver* OwnArchiverFor(TNorpaArchiver* archiver) const;

	// Opening and listing.
	bool OpenArc(const entry_ref& ref, TNorpaArchiver* archiver);
	bool AddArc(const entry_ref& ref, TNorpaArchiver* archiver);
	void SetCurArcverAndArc(TNorpaArchiver* archiver, const entry_ref& ref);
	void SetWinTitle();
	void DuplicateInfos();
	bool AddListItems();
	// Forgets every record, the display order and the list's items, so the
	// records of another archive can take their place.
	void ClearInfos();

	void MenuSelAllClicked();
	void MenuDeselClicked();

	// Files that arrived at the window: dropped, from the open panel, at launch.
	void RefsReceived(BMessage* message);
	void SendOpenArcWinRqtd(const entry_ref& ref, TNorpaArchiver* archiver);
	bool AskSave(const BMessage& message, const BHandler* handler);

	// Extraction (TVArchiverViewMelt.cpp).
	void BrowseFolderSelected(BMessage* message);
	bool CheckMeltEnv();
	void MenuMeltAllClicked();
	void MenuMeltSelClicked();

	// The entry list's own actions (MSG_ENTRY_*, the list's context menu).
	// The context menu at where, in the list's coordinates (TEntryMenu.cpp).
	void ShowEntryMenu(BPoint where);
	// The context menu as it would show now; the caller owns it.
	BPopUpMenu* BuildEntryMenu();
	// Extracts the selected entries privately and opens them (TVArchiverViewOpen.cpp).
	void OpenSelectedEntries();
	// An opened file was written: asks whether to update the archive with it.
	void OpenedFileChanged(const char* path);
	// Whether the current archive is one its add-on can write again.
	bool CanUpdateArchive() const;
	// What the window opened; null before the first open.
	TOpenedEntries* OpenedEntries() const { return Opened.get(); }
	// Drags the selected rows out of the list (TVArchiverViewDrag.cpp).
	void DragSelectedOut(BPoint where);
	// Extracts the selected rows (a folder with what is below it) into a fresh private
	// folder and adds what to drop to drag as "refs"; false when there is nothing to drag.
	bool PrepareDragOut(BMessage* drag);
	// Decodes every entry and reports the damaged ones (TVArchiverViewTest.cpp).
	void TestArchive();
	// Selects the rows whose path matches a shell pattern; NULL asks for one in a window
	// of its own, which sends the answer back (TVArchiverViewFind.cpp).
	void SelectByPattern(const char* pattern);
	// Orders the rows, not the records (TVArchiverViewSort.cpp).
	void SortBy(int32 key, bool descending);
	int32 CurrentSortKey() const { return SortKey; }
	bool CurrentSortDescending() const { return SortDescending; }
	// Removes the selected rows' records; the next save leaves them out (TVArchiverViewEdit.cpp).
	void DeleteSelectedEntries();
	// The charsets the current archive's names could be read in, the one in use marked by
	// detected; false when the archiver cannot read them in another (TVArchiverViewEdit.cpp).
	bool NameCharsets(std::vector<std::string>* charsets, std::string* detected);
	void ReadNamesAs(const char* charset);
	// Adds every file below a dropped folder, under the folder's name (TVArchiverViewEdit.cpp).
	bool AddFolder(const entry_ref& ref);

	// Saving and conversion (TVArchiverViewFreeze.cpp).
	void MenuSaveClicked(BMessage* message);
	void SaveRequested(BMessage* message);
	status_t SaveArc(entry_ref source, entry_ref target, TNorpaArchiver* targetArchiver);
	status_t GenerateTmpFolder(std::string* folder);
	status_t SheltERef(entry_ref* ref);

	// State, for the window and for tests.
	bool IsChanged() const { return Changed; }
	const entry_ref& CurArc() const { return CurArcRef; }
	TNorpaArchiver* CurArcver() const { return CurArchiver; }
	TNorpaArchiver* InternalArcver() const { return InternalArchiver; }
	const std::vector<TItemInfo>& ItemInfos() const { return Infos; }
	ColumnListView* ListView() const { return CLView; }
	BTextControl* DestField() const { return TxtCtrlDest; }
	// Asks every archiver of this view for the passwords of encrypted archives.
	TPasswordDialog* PasswordAsker() const { return Passwords.get(); }

private:
	// The texts of the language table that the view shows.
	static std::string AppDisplayName();
	static std::string WindowTitleNoArc();
	static std::string AlertTitle();
	void ShowNoArchiverAlert();
	void ShowIncompatibleAlert(const char* addOnName);
	// A listing that failed: damaged (count entries read) or refused as too large.
	void ShowListingAlert(TNorpaArchiver* archiver, status_t status, size_t count);
	// Why a call failed, in the program's language (TVArchiverViewReasons.cpp), asked of
	// archiver (null for the host's own steps) right after the call; folder is the one
	// written to; counts tells whether a full disk's entry counts mean anything to the user
	// (an extraction's do, a save's temporary ones do not). "" when nothing says.
	static std::string FailureReason(TNorpaArchiver* archiver, status_t status,
	                                 const std::string& folder, bool counts = true);
	// The alert's fixed first line, with the reason below it when there is one.
	void ShowFailureAlert(const char* firstLine, const std::string& reason);
	void ShowMeltFailure(const std::string& archiveReason, status_t plainStatus,
	                     const std::string& dest);

	// Removes from a save's melt folder what was deleted since the archive was listed.
	status_t LeaveOutDeleted(const std::string& meltFolder);
	// Archive entries deleted since the last listing: the archiver's index and the path.
	struct DeletedEntry {
		int32 index;
		std::string path;
	};
	std::vector<DeletedEntry> DeletedEntries;

	bool Changed;
	// Why the last SaveArc failed, taken at the failing step.
	std::string SaveFailure;
	entry_ref CurArcRef;
	std::vector<TItemInfo> Infos;
	std::vector<int32> DispOrder;
	// What the rows are ordered by (entry_sort_key); DispOrder follows it.
	int32 SortKey = 0;
	bool SortDescending = false;
	// The pattern last selected by, offered again.
	std::string LastPattern;
	std::vector<TNorpaArchiver*> NorpaArchivers;
	BButton* ButtonBrowseDest;
	BButton* ButtonMeltAll;
	BTextControl* TxtCtrlDest;
	ColumnListView* CLView;
	TNorpaArchiver* CurArchiver;
	TNorpaArchiver* InternalArchiver;
	// The list's rows, made in blocks rather than one allocation each; they
	// never move, so the list keeps pointers to them.
	std::deque<TArchiverItem> Items;
	// Set on every archiver of the view for as long as it lives: an archiver keeps the
	// password that fitted until the asker is unset, when it wipes it.
	std::unique_ptr<TPasswordDialog> Passwords;
	// Where dragged entries are extracted (TVArchiverViewDrag.cpp); gone with the view.
	TDragOutFolder DragFolder;
	// The entries opened with applications, their private folder and its watcher.
	std::unique_ptr<TOpenedEntries> Opened;
	bool AskingUpdate = false;
};

#endif
