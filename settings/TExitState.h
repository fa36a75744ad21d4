// What the last run left behind: panel folders, destination text, window frame.
#ifndef T_EXIT_STATE_H
#define T_EXIT_STATE_H

#include <string>

#include <Entry.h>
#include <Rect.h>
#include <TArchivable.h>

class TExitState : public korvel::TArchivable
{
public:
	TExitState();
	~TExitState() override;

	bool Archive(BMessage* msg) override;
	bool Unarchive(const BMessage& msg) override;

	entry_ref BrowsePanelFolder;
	entry_ref OpenPanelFolder;
	entry_ref SavePanelFolder;
	std::string DestFolder;
	BRect WinFrame;
};

#endif
