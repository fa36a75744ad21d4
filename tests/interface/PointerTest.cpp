// Mouse presses on a canvas and drops reach the view on its window thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <View.h>
#include <Window.h>

#include "../framework/TempFolder.h"
#include "ServerDrag.h"
#include "ServerPrivate.h"
#include "TestApp.h"
#include "ViewPrivate.h"

using namespace BPrivate::server;

namespace
{

// Qt mouse events sent to a view's widget, and drops handed to DeliverDrop, must arrive as hook
// calls and messages in the view. The view turns what it receives into lines of text, written on
// the window thread and read by the test under one mutex, so a test can compare the whole history
// at once. A test builds a Fixture, which shows the window and runs the display loop until the
// view's widget exists, then injects its input and waits for two lines before comparing.
class PointerView : public BView
{
public:
	PointerView() : BView(BRect(10, 10, 209, 109), "pointer", B_FOLLOW_NONE, B_WILL_DRAW) {}

	void MouseDown(BPoint where) override
	{
		int32 clicks = 0;
		Window()->CurrentMessage()->FindInt32("clicks", &clicks);
		BPoint now;
		// 99 is a marker: "then=0" in the expected text proves that GetMouse wrote the button
		// state.
		uint32 buttons = 99;
		// The release queued behind the press is the state that follows it.
		GetMouse(&now, &buttons, true);
		Record("down " + std::to_string(int(where.x)) + "," + std::to_string(int(where.y)) +
		       " clicks=" + std::to_string(clicks) + " then=" + std::to_string(buttons) +
		       " at=" + std::to_string(int(now.x)) + "," + std::to_string(int(now.y)));
	}

	// The expected lists hold no "up". A release that GetMouse left in the queue between the two
	// presses would show here as an extra line and fail the comparison.
	void MouseUp(BPoint) override { Record("up"); }

	void MessageReceived(BMessage* message) override
	{
		// 'mine' is the code of the message packed into the local drag; dropped files from
		// elsewhere arrive as B_SIMPLE_DATA.
		if (message->what == B_SIMPLE_DATA || message->what == 'mine') {
			entry_ref ref;
			message->FindRef("refs", &ref);
			Record(std::string(message->what == 'mine' ? "mine " : "data ") + ref.name +
			       " dropped=" + std::to_string(message->WasDropped()) +
			       " remote=" + std::to_string(message->IsSourceRemote()));
			return;
		}
		BView::MessageReceived(message);
	}

	void Record(const std::string& event)
	{
		std::lock_guard<std::mutex> guard(fLock);
		fEvents.push_back(event);
	}

	std::vector<std::string> Events()
	{
		std::lock_guard<std::mutex> guard(fLock);
		// Returns a copy made under the lock, so the caller can compare it while the window thread
		// goes on recording.
		return fEvents;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fEvents;
};

void press_and_release(QWidget* widget, QPoint where)
{
	QPointF global = widget->mapToGlobal(QPointF(where));
	// Qt reports the buttons as they are after the event: the left one is held in the press, none
	// in the release.
	QMouseEvent press(QEvent::MouseButtonPress, QPointF(where), global, Qt::LeftButton,
	                  Qt::LeftButton, Qt::NoModifier);
	QCoreApplication::sendEvent(widget, &press);
	QMouseEvent release(QEvent::MouseButtonRelease, QPointF(where), global, Qt::LeftButton,
	                    Qt::NoButton, Qt::NoModifier);
	QCoreApplication::sendEvent(widget, &release);
}

struct Fixture {
	BWindow* window;
	PointerView* view;
	QWidget* widget = nullptr;

	Fixture()
	{
		test_app();
		window = new BWindow(BRect(40, 40, 339, 239), "pointer", B_TITLED_WINDOW, 0);
		view = new PointerView;
		window->AddChild(view);
		window->Show();
		server_id id = BView::Private(view).ServerId();
		// The widget appears once the display loop has run, which wait_for does on this thread.
		// After a timeout the pointer is still null, so the tests check it first.
		wait_for([&] { return (widget = WidgetFor(id)) != nullptr; });
	}

	~Fixture()
	{
		// Quit() must be called with the window locked; it also disposes of the view, so f.view is
		// dead afterwards.
		if (window->Lock())
			window->Quit();
	}
};

} // namespace

TEST(PointerTest, PressesCountClicksAndGetMouseTakesTheQueuedRelease)
{
	Fixture f;
	ASSERT_NE(f.widget, nullptr);
	// The window thread waits while both pairs are queued.
	ASSERT_TRUE(f.window->Lock());
	// Scrolled by 100, the widget's y of 15 is the view's 115, so the expected text also checks
	// the conversion from widget to view coordinates.
	f.view->ScrollTo(BPoint(0, 100));
	press_and_release(f.widget, QPoint(20, 15));
	// One pixel to the right and sent at once, this press still counts as the second click of a
	// series.
	press_and_release(f.widget, QPoint(21, 15));
	f.window->Unlock();
	ASSERT_TRUE(wait_for([&] { return f.view->Events().size() >= 2; }));
	std::vector<std::string> expected = {"down 20,115 clicks=1 then=0 at=20,115",
	                                     "down 21,115 clicks=2 then=0 at=21,115"};
	EXPECT_EQ(f.view->Events(), expected);
}

TEST(PointerTest, DropsFromOtherProgramsAndFromThisOne)
{
	Fixture f;
	ASSERT_NE(f.widget, nullptr);
	TempFolder folder;
	std::string file = folder.Path() + "/dropped.txt";
	FILE* out = fopen(file.c_str(), "w");
	ASSERT_NE(out, nullptr);
	fclose(out);
	server_id id = BView::Private(f.view).ServerId();

	QMimeData files;
	// The web address has no local path. The recorded line names the ref found first, which must
	// be the file.
	files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file)),
	               QUrl("https://example.org/not-a-file")});
	EXPECT_TRUE(DeliverDrop(id, &files, true, BPoint(50, 50)));

	// A drag that started here carries its own message.
	BMessage mine('mine');
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(file.c_str(), &ref), B_OK);
	mine.AddRef("refs", &ref);
	// The buffer has exactly the flattened size, and its bytes travel under the private drag type,
	// zeros included.
	std::string flat(mine.FlattenedSize(), '\0');
	ASSERT_EQ(mine.Flatten(&flat[0], flat.size()), B_OK);
	QMimeData local;
	local.setData(kDragMimeType, QByteArray(flat.data(), int(flat.size())));
	// The third argument is false here and true for the files above; it comes back as remote=0 and
	// remote=1.
	EXPECT_TRUE(DeliverDrop(id, &local, false, BPoint(50, 50)));

	// Nothing usable: no message at all.
	QMimeData text;
	text.setText("just text");
	EXPECT_FALSE(DeliverDrop(id, &text, true, BPoint(50, 50)));

	ASSERT_TRUE(wait_for([&] { return f.view->Events().size() >= 2; }));
	std::vector<std::string> expected = {"data dropped.txt dropped=1 remote=1",
	                                     "mine dropped.txt dropped=1 remote=0"};
	// Exactly two lines also shows that the plain text above posted nothing by this point.
	EXPECT_EQ(f.view->Events(), expected);
}
