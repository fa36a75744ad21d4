// A modal box with a message and one to three buttons. Go() shows it and
// waits for the answer on the calling thread; the alert deletes itself.
#ifndef _ALERT_H
#define _ALERT_H

#include <Window.h>

class BButton;
class BInvoker;
class BTextView;

namespace BPrivate
{
class AlertKeyFilter;
}

enum alert_type { B_EMPTY_ALERT = 0, B_INFO_ALERT, B_IDEA_ALERT, B_WARNING_ALERT, B_STOP_ALERT };

enum button_spacing { B_EVEN_SPACING = 0, B_OFFSET_SPACING };

class BAlert : public BWindow
{
public:
	BAlert(const char* title, const char* text, const char* button1, const char* button2 = NULL,
	       const char* button3 = NULL, button_width width = B_WIDTH_AS_USUAL,
	       alert_type type = B_INFO_ALERT);
	BAlert(const char* title, const char* text, const char* button1, const char* button2,
	       const char* button3, button_width width, button_spacing spacing,
	       alert_type type = B_INFO_ALERT);
	virtual ~BAlert();

	// The key that chooses the button (B_ESCAPE for Escape); 0 for none.
	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;

	// Shows the alert and returns the index of the chosen button, or -1 when
	// it went away unanswered. On the main thread before the application
	// runs, it runs the display itself meanwhile; on a window's thread only
	// that window waits.
	int32 Go();
	// Returns at once; the invoker gets "which" and is deleted afterwards.
	status_t Go(BInvoker* invoker);

	virtual void MessageReceived(BMessage* message);

	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const;
	BTextView* TextView() const;
	alert_type Type() const;

private:
	friend class BPrivate::AlertKeyFilter;

	void _Init(const char* text, const char* button1, const char* button2, const char* button3,
	           button_width width, button_spacing spacing, alert_type type);
	void _Answer(int32 index);

	struct Data;
	Data* fAlertData;
};

#endif
