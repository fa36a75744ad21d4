// The window of a BFilePanel: a background view holding the folder
// controls, the folder list, the name box (save mode) and the buttons.
// Everything here runs on the window's thread or with the window locked.
#ifndef _PANEL_WINDOW_H
#define _PANEL_WINDOW_H

#include <string>

#include <FilePanel.h>
#include <Window.h>

#include "FolderModel.h"

class BButton;
class BCheckBox;
class BTextControl;

namespace BPrivate
{

class PanelList;

class PanelWindow : public BWindow
{
public:
	PanelWindow(BFilePanel* panel, file_panel_mode mode, uint32 flavors, bool multipleSelection,
	            bool modal);
	virtual ~PanelWindow();

	virtual void MessageReceived(BMessage* message);
	virtual bool QuitRequested();

	FolderModel& Model() { return fModel; }
	PanelList* List() const { return fList; }
	status_t SetFolder(const entry_ref& folder);
	void Refresh();
	void SetShowHidden(bool show);
	void SetNodeFlavors(uint32 flavors);
	void SetSaveText(const char* text);
	void SetButtonLabel(file_panel_button button, const char* label);
	// The rows chosen now, as refs.
	std::vector<entry_ref> SelectedRefs() const;
	// Puts the focus where the user starts: the name box when saving.
	void FocusStart();

	// Keys the window takes before its views: Enter, Escape, type-ahead.
	bool HandleKey(BMessage* message);

	void Accept();
	void Cancel();

private:
	void _Build(bool multipleSelection);
	void _ShowEntries(const char* selectName = NULL);
	void _Invoked();
	void _SelectionChanged();
	void _NameEdited();
	void _PathEntered();
	void _GoUp();
	void _GoHome();
	void _AcceptOpen();
	void _AcceptSave();
	void _AskReplace(const entry_ref& folder, const std::string& name);
	void _SendRefs(const std::vector<entry_ref>& refs);
	void _SendSave(const entry_ref& folder, const std::string& name);
	void _Finish(BMessage* message);
	void _TypeAhead(const char* bytes);
	void _ShowError(const std::string& text);

	BFilePanel* fPanel;
	file_panel_mode fMode;
	FolderModel fModel;
	PanelList* fList = nullptr;
	BView* fBackground = nullptr;
	BTextControl* fPathBox = nullptr;
	BTextControl* fNameBox = nullptr;
	BCheckBox* fHiddenBox = nullptr;
	BButton* fDefaultButton = nullptr;
	BButton* fCancelButton = nullptr;
	// A name the panel itself writes into the name box, not the user.
	bool fSettingName = false;
	std::string fTypeAhead;
	bigtime_t fLastTypeAhead = 0;
	// The save waiting for the answer to the replace question.
	entry_ref fPendingFolder;
	std::string fPendingName;
};

} // namespace BPrivate

#endif
