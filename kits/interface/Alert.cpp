/*
 * Builds and runs a modal window with a text, an optional icon and up to three buttons, and
 * reports which button was chosen. _Init measures the buttons and the text, sizes the window from
 * them and then places the views. Button messages and keys caught by the filter both end in
 * _Answer, which accepts one choice, passes it on and quits the window. The waiting form of Go()
 * shares an Answer with the window, guarded by its mutex, so the result can be read after the
 * window is gone; the other form returns at once and leaves the reply to an invoker.
 */
#include <Alert.h>

#include <math.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Button.h>
#include <Invoker.h>
#include <Message.h>
#include <MessageFilter.h>
#include <OS.h>
#include <TextView.h>
#include <Utf8.h>

#include "Server.h"
#include "ServerAlert.h"
#include "ViewPrivate.h"
#include "WindowPrivate.h"

using namespace BPrivate;

namespace
{

const uint32 kMsgAlertButton = '_ALB';
const float kMargin = 10;
const float kButtonSpacing = 10;
const float kIconSize = 32;
const float kMinWidth = 310;
const float kUsualButtonWidth = 75;
// What the display's text box keeps beside the text's width.
const float kTextSlack = 8;
// The widest an alert grows for its text, as a share of the screen's width.
const float kScreenShare = 0.5f;
// Limits the text alone; margins and the button row come on top of it.
const float kScreenHeightShare = 0.75f;

// What Go() waits on; it outlives the alert, which deletes itself.
struct Answer {
	std::mutex lock;
	std::condition_variable changed;
	// Set under the lock and tested by the waiter, so neither an early answer nor a spurious
	// wakeup is mistaken.
	bool done = false;
	// Stays -1 when the alert goes away without a choice.
	int32 which = -1;
};

class AlertIconView : public BView
{
public:
	AlertIconView(BRect frame, alert_type type)
	    : BView(frame, "_icon_", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), fType(type)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

protected:
	// The server makes the icon from the alert's type, so this view has no Draw of its own.
	bool CreateNativeWidget(const server::ViewPlace& place) override
	{
		server::CreateAlertIcon(Private(this).ServerId(), place, fType);
		return true;
	}

private:
	alert_type fType;
};

// Lines the text takes at the width, breaking at spaces where it can and
// anywhere else (Japanese has no spaces).
int32 count_lines(const BFont& font, const std::string& text, float width)
{
	int32 lines = 0;
	size_t start = 0;
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string line = text.substr(start, end - start);
		lines++;
		size_t from = 0;
		while (from < line.size()) {
			size_t fit = from, lastSpace = std::string::npos;
			size_t next = from;
			while (next < line.size()) {
				// Steps by whole UTF-8 characters, so a measured piece does not end inside one.
				size_t after = BPrivate::utf8_next_char(line.data(), line.size(), next);
				if (font.StringWidth(line.c_str() + from, int32(after - from)) > width)
					break;
				if (line[next] == ' ')
					lastSpace = next;
				next = after;
				fit = next;
			}
			if (fit >= line.size())
				break;
			if (fit == from)
				fit = next + 1;
			else if (lastSpace != std::string::npos && lastSpace > from)
				fit = lastSpace + 1;
			from = fit;
			lines++;
		}
		start = end + 1;
	}
	return std::max<int32>(lines, 1);
}

// The widest of the text's lines, unwrapped.
float widest_line(const BFont& font, const std::string& text)
{
	float widest = 0;
	size_t start = 0;
	while (start <= text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		widest = std::max(widest, font.StringWidth(text.c_str() + start, int32(end - start)));
		start = end + 1;
	}
	// Rounded up so that a box of this width does not wrap the line it was measured from.
	return ceilf(widest);
}

} // namespace

struct BAlert::Data {
	std::shared_ptr<Answer> answer = std::make_shared<Answer>();
	std::vector<BButton*> buttons;
	// Runs parallel to buttons, with 0 for a button that has no shortcut.
	std::vector<char> shortcuts;
	BTextView* text = nullptr;
	// Owned by the alert once given to Go(), and deleted with it.
	BInvoker* invoker = nullptr;
	alert_type type = B_INFO_ALERT;
	bool answered = false;
};

namespace BPrivate
{

// Keys choose buttons by their shortcuts; Enter the default button.
// The modal look has no title bar; the alert draws its own border.
class AlertBackView : public BView
{
public:
	AlertBackView(BRect frame) : BView(frame, "_background_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

	void Draw(BRect) override
	{
		SetHighColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_4_TINT));
		StrokeRect(Bounds());
	}
};

class AlertKeyFilter : public BMessageFilter
{
public:
	AlertKeyFilter(BAlert* alert) : BMessageFilter(B_KEY_DOWN), fAlert(alert) {}

	filter_result Filter(BMessage* message, BHandler**) override
	{
		int32 rawChar = 0;
		message->FindInt32("raw_char", &rawChar);
		const char* bytes = NULL;
		message->FindString("bytes", &bytes);
		char byte = bytes != NULL ? bytes[0] : 0;
		BAlert::Data* d = fAlert->fAlertData;
		// Shortcuts are tried before Enter, so a button may claim Enter as its own shortcut.
		for (size_t i = 0; i < d->shortcuts.size(); i++) {
			char key = d->shortcuts[i];
			// Either the raw character or the first typed byte may match. The cast matters where
			// char is signed, as raw_char would not equal a negative key.
			if (key != 0 && (rawChar == uint8(key) || byte == key)) {
				fAlert->_Answer(int32(i));
				return B_SKIP_MESSAGE;
			}
		}
		if (rawChar == B_ENTER) {
			// A focused button takes Enter itself; with the focus elsewhere the last button does,
			// the one _Init makes the default.
			BView* focus = fAlert->CurrentFocus();
			for (size_t i = 0; i < d->buttons.size(); i++) {
				if (d->buttons[i] == focus) {
					fAlert->_Answer(int32(i));
					return B_SKIP_MESSAGE;
				}
			}
			if (!d->buttons.empty()) {
				fAlert->_Answer(int32(d->buttons.size()) - 1);
				return B_SKIP_MESSAGE;
			}
		}
		return B_DISPATCH_MESSAGE;
	}

private:
	BAlert* fAlert;
};

} // namespace BPrivate

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
               const char* button3, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fAlertData(new Data)
{
	// The frame given above is provisional; _Init resizes and places the window once the contents
	// are measured.
	_Init(text, button1, button2, button3, width, B_EVEN_SPACING, type);
}

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
               const char* button3, button_width width, button_spacing spacing, alert_type type)
    : BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fAlertData(new Data)
{
	_Init(text, button1, button2, button3, width, spacing, type);
}

BAlert::~BAlert()
{
	// Whoever waits is let go, answered or not.
	std::shared_ptr<Answer> answer = fAlertData->answer;
	{
		std::lock_guard<std::mutex> guard(answer->lock);
		answer->done = true;
	}
	answer->changed.notify_all();
	delete fAlertData->invoker;
	delete fAlertData;
}

void BAlert::_Init(const char* text, const char* button1, const char* button2, const char* button3,
                   button_width width, button_spacing spacing, alert_type type)
{
	Data* d = fAlertData;
	d->type = type;
	AddCommonFilter(new AlertKeyFilter(this));
	server::SetWindowAppModal(BWindow::Private(this).ServerId());

	BView* back = new AlertBackView(Bounds());
	back->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(back);

	// Buttons: labels measured in their own font, on this thread.
	const char* labels[3] = {button1, button2, button3};
	std::vector<float> widths;
	float buttonHeight = 0, widest = 0;
	for (const char* label : labels) {
		// The first NULL ends the row: a third label after a NULL second one is not used.
		if (label == NULL)
			break;
		BMessage* message = new BMessage(kMsgAlertButton);
		// The button's index travels in its message; MessageReceived reads it back and hands it to
		// _Answer.
		message->AddInt32("which", int32(d->buttons.size()));
		BButton* button = new BButton(BRect(0, 0, 10, 10), "_button_", label, message,
		                              B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
		float w, h;
		button->GetPreferredSize(&w, &h);
		widths.push_back(w);
		widest = std::max(widest, w);
		buttonHeight = std::max(buttonHeight, h);
		d->buttons.push_back(button);
		d->shortcuts.push_back(0);
	}
	// Preferred widths 40 and 90 become 90 and 90 from the widest, 75 and 90 as usual, and
	// otherwise stay as they are.
	for (float& w : widths) {
		if (width == B_WIDTH_FROM_WIDEST)
			w = widest;
		else if (width == B_WIDTH_AS_USUAL)
			w = std::max(w, kUsualButtonWidth);
	}

	float textLeft = type != B_EMPTY_ALERT ? kMargin + kIconSize + kMargin : kMargin;
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonSpacing * std::max<int32>(0, int32(widths.size()) - 1);
	// Reserves a wider gap between the first button and the rest.
	if (spacing == B_OFFSET_SPACING && widths.size() > 1)
		buttonsWidth += kButtonSpacing * 2;
	// The button row sets the least width. Two buttons of 75 beside an icon need 52 + 160 + 10 =
	// 222, so the minimum of 310 applies.
	float windowWidth = std::max(kMinWidth, textLeft + buttonsWidth + kMargin);

	// A long text widens the alert up to a share of the screen, then wraps there; the
	// height grows with the lines, the buttons staying below them.
	BRect screen = server::ScreenFrame();
	BFont font;
	back->GetFont(&font);
	font_height fh;
	font.GetHeight(&fh);
	float lineHeight = ceilf(fh.ascent + fh.descent + fh.leading);
	std::string message = text != NULL ? text : "";
	float widestLine = widest_line(font, message) + kTextSlack;
	// The buttons' need outranks the screen share, so a wide button row is not cut to make the
	// alert narrower.
	float maxWindowWidth = std::max(windowWidth, floorf(screen.Width() * kScreenShare));
	windowWidth = std::min(maxWindowWidth, std::max(windowWidth, textLeft + widestLine + kMargin));
	float textWidth = windowWidth - textLeft - kMargin;
	// The slack added to the widest line comes off again here, so a text that did not reach the
	// width limit is measured at its full line width.
	float textHeight = server::AlertTextHeight(font_spec(font), message, textWidth - kTextSlack);
	// A negative height means the server gave no measure; the lines are then counted here.
	if (textHeight < 0)
		textHeight = count_lines(font, message, textWidth - kTextSlack) * lineHeight;
	// Never taller than most of the screen, the buttons still on it.
	textHeight = std::min(textHeight + 6, floorf(screen.Height() * kScreenHeightShare));
	// A short text still leaves room for the whole icon.
	float contentBottom = kMargin + std::max(textHeight, type != B_EMPTY_ALERT ? kIconSize : 0);
	float windowHeight = contentBottom + kMargin + buttonHeight + kMargin;

	// Sized before the text, icon and buttons are added, so that their resizing modes do not shift
	// them during this change.
	ResizeTo(windowWidth - 1, windowHeight - 1);
	back->ResizeTo(windowWidth - 1, windowHeight - 1);

	if (type != B_EMPTY_ALERT) {
		back->AddChild(new AlertIconView(
		    BRect(kMargin, kMargin, kMargin + kIconSize - 1, kMargin + kIconSize - 1), type));
	}
	BRect textFrame(textLeft, kMargin, windowWidth - kMargin - 1, kMargin + textHeight - 1);
	d->text = new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0), B_FOLLOW_ALL_SIDES,
	                        B_WILL_DRAW);
	d->text->_SetTransparent(true);
	d->text->MakeEditable(false);
	d->text->MakeSelectable(false);
	d->text->SetText(message.c_str());
	back->AddChild(d->text);

	float top = windowHeight - kMargin - buttonHeight;
	// Buttons are placed from the right, x being the right edge of the next one; the last button
	// ends at the margin.
	float x = windowWidth - kMargin;
	for (int32 i = int32(d->buttons.size()) - 1; i >= 0; i--) {
		BButton* button = d->buttons[i];
		// With offset spacing the first button moves left to line up with the text. The minimum
		// keeps it from moving right, over its neighbour.
		if (i == 0 && spacing == B_OFFSET_SPACING && d->buttons.size() > 1)
			x = std::min(x, textLeft + widths[0]);
		button->MoveTo(x - widths[i], top);
		button->ResizeTo(widths[i] - 1, buttonHeight - 1);
		x -= widths[i] + kButtonSpacing;
		back->AddChild(button);
	}
	if (!d->buttons.empty()) {
		BButton* last = d->buttons.back();
		last->MakeDefault(true);
		last->MakeFocus(true);
	}

	// Centred across the screen, with a quarter of the spare height above: a height of 1000 and an
	// alert of 200 leave 200 on top.
	MoveTo(roundf(screen.left + (screen.Width() - windowWidth) / 2),
	       roundf(screen.top + (screen.Height() - windowHeight) / 4));
}

// An index without a button is ignored.
void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < int32(fAlertData->shortcuts.size()))
		fAlertData->shortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
	if (index < 0 || index >= int32(fAlertData->shortcuts.size()))
		return 0;
	return fAlertData->shortcuts[index];
}

int32 BAlert::Go()
{
	// Waiting on its own thread, or for a button that is not there, would
	// never end.
	if ((find_thread(NULL) == Thread() && Thread() > 0) || fAlertData->buttons.empty()) {
		// Quit needs the window locked. The alert is disposed of without being shown, and the
		// caller gets -1.
		if (Lock())
			Quit();
		return -1;
	}
	if (!server::IsStarted())
		server::Start();
	// Taken before Show, because from then on a quick answer may delete the window and its data.
	std::shared_ptr<Answer> answer = fAlertData->answer;
	Show();
	// The main thread hands the server a test to run until it holds, rather than sleeping on the
	// condition as other threads do. The lambda holds its own reference to the Answer.
	if (server::IsMainThread()) {
		server::RunUntil([answer] {
			std::lock_guard<std::mutex> guard(answer->lock);
			return answer->done;
		});
	} else {
		std::unique_lock<std::mutex> guard(answer->lock);
		answer->changed.wait(guard, [&] { return answer->done; });
	}
	std::lock_guard<std::mutex> guard(answer->lock);
	return answer->which;
}

// Returns without waiting. The invoker is stored before Show so that the first answer finds it;
// with NULL the choice only closes the alert.
status_t BAlert::Go(BInvoker* invoker)
{
	fAlertData->invoker = invoker;
	Show();
	return B_OK;
}

void BAlert::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kMsgAlertButton: {
		int32 which;
		if (message->FindInt32("which", &which) == B_OK)
			_Answer(which);
		break;
	}
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

void BAlert::_Answer(int32 index)
{
	Data* d = fAlertData;
	// Only the first valid choice counts; a second click or key press that arrives before the
	// window is gone changes nothing.
	if (d->answered || index < 0 || index >= int32(d->buttons.size()))
		return;
	d->answered = true;
	if (d->invoker != NULL) {
		// Works on a copy so that "which" does not pile up in the invoker's own message; an
		// invoker without a message sends an empty one.
		BMessage copy(d->invoker->Message() != NULL ? *d->invoker->Message() : BMessage());
		copy.AddInt32("which", index);
		d->invoker->Invoke(&copy);
	}
	{
		// The index and done change under one lock, so a waiter that sees done also sees the
		// index.
		std::lock_guard<std::mutex> guard(d->answer->lock);
		d->answer->which = index;
		d->answer->done = true;
	}
	d->answer->changed.notify_all();
	// Comes last because quitting deletes the alert and, with it, the data used above.
	Quit();
}

// Gives NULL for an index without a button. The button stays part of the alert's view tree and
// goes away with the window.
BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= int32(fAlertData->buttons.size()))
		return NULL;
	return fAlertData->buttons[index];
}

int32 BAlert::CountButtons() const
{
	return int32(fAlertData->buttons.size());
}

BTextView* BAlert::TextView() const
{
	return fAlertData->text;
}

alert_type BAlert::Type() const
{
	return fAlertData->type;
}
