// Kits-internal access to a file panel, for its window.
#ifndef _FILE_PANEL_PRIVATE_H
#define _FILE_PANEL_PRIVATE_H

#include <FilePanel.h>
#include <Message.h>

class BFilePanel::Private
{
public:
	Private(BFilePanel* panel) : fPanel(panel) {}

	// A fresh copy of the message the panel answers with.
	BMessage AnswerMessage() const;
	bool HidesWhenDone() const;

private:
	BFilePanel* fPanel;
};

#endif
