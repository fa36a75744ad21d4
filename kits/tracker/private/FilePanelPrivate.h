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
	// Sends the answer through the panel's SendMessage and, when the panel
	// hides when done, hides it first and says so after the answer.
	void Answer(BMessage* message);

private:
	BFilePanel* fPanel;
};

#endif
