// File panels through the real display: what the user chooses comes back to
// the target as the panel's messages, and hiding always says so.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <QInputMethodEvent>
#include <QLineEdit>

#include <AppDefs.h>
#include <Button.h>
#include <CheckBox.h>
#include <MenuField.h>
#include <PopUpMenu.h>
#include <TextControl.h>
#include <View.h>

#include "../storage/TempFolder.h"
#include "PanelTestUtil.h"

namespace
{

// Gives each test a new folder tree, a HOME inside it and a recorder for the panel's messages. The
// top folder holds two folders, three visible files and one hidden file, so a full listing has 5
// names, or 6 with hidden entries.
class FilePanelTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		test_app();
		ASSERT_TRUE(fFolder.IsValid());
		// mkdir() makes no parents, so docs has to come before docs/inner.
		mkdir((fFolder / "home").c_str(), 0755);
		mkdir((fFolder / "docs").c_str(), 0755);
		mkdir((fFolder / "docs/inner").c_str(), 0755);
		fFolder.Write("a.zip", "zip");
		fFolder.Write("b.tar", "tar");
		fFolder.Write("c.7z", "7z");
		fFolder.Write(".secret", "s");
		// Set before a test builds its panel: the default folder, "~" and the home command then
		// lead into the test tree instead of the user's own home.
		setenv("HOME", (fFolder / "home").c_str(), 1);
		fRecorder = new Recorder;
		fTarget = fRecorder->Messenger();
	}

	void TearDown() override
	{
		if (fRecorder->Lock())
			fRecorder->Quit();
	}

	// A path without a ref fails the test but still returns. ASSERT cannot be used here, as it
	// returns without a value.
	entry_ref Ref(const std::string& path)
	{
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
		return ref;
	}

	// Shows the panel in the test folder and waits for its window.
	void ShowIn(BFilePanel* panel, const std::string& folder)
	{
		panel->SetPanelDirectory(folder.c_str());
		panel->Show();
		// The window comes up some time after Show(), so its widget may still be null on the first
		// looks. A failed ASSERT leaves only this helper; the test that called it goes on.
		ASSERT_TRUE(wait_for([&] {
			QWidget* widget = widget_of(panel->Window());
			return widget != nullptr && widget->isVisible();
		}));
	}

	TempFolder fFolder;
	Recorder* fRecorder = nullptr;
	// Panels are given its address, so it is a member and outlives the panels that tests keep as
	// locals.
	BMessenger fTarget;
};

// Reads the field by rising index until FindRef() fails: the names keep the message's order, and a
// missing field gives an empty list. Each name is copied into a string before the ref is used
// again.
std::vector<std::string> ref_names(const BMessage& message, const char* field)
{
	std::vector<std::string> names;
	entry_ref ref;
	for (int32 i = 0; message.FindRef(field, i, &ref) == B_OK; i++)
		names.push_back(ref.name);
	return names;
}

// Adds a field to the answer on its way out and leaves the delivery to the base class. The
// override must keep that base call, or the target gets no answer.
class AddingPanel : public BFilePanel
{
public:
	AddingPanel(BMessenger* target) : BFilePanel(B_SAVE_PANEL, target) {}

	void SendMessage(const BMessenger* target, BMessage* message) override
	{
		message->AddString("added", "by the subclass");
		BFilePanel::SendMessage(target, message);
	}
};

// Counts its hooks and tells in its answer how often it was hidden before.
class CountingPanel : public BFilePanel
{
public:
	// The counter belongs to the caller and must outlive the panel: the test reads it after the
	// panel has been deleted.
	CountingPanel(BMessenger* target, std::atomic<int>* hidden)
	    : BFilePanel(B_SAVE_PANEL, target), fHidden(hidden)
	{
	}

	void WasHidden() override { (*fHidden)++; }

	void SendMessage(const BMessenger* target, BMessage* message) override
	{
		// Records the count at the moment of sending. A 1 tells the receiver that WasHidden() ran
		// before the answer went out; a 0 would mean that the hook was still to come.
		message->AddInt32("hidden before", *fHidden);
		BFilePanel::SendMessage(target, message);
	}

private:
	std::atomic<int>* fHidden;
};

// Deletes the panel as soon as its answer arrives, as an owner may.
class DeletingOwner : public BLooper
{
public:
	// Run() starts the looper's own thread, so MessageReceived() runs beside the test's thread.
	// That is why the fields both threads use are atomic.
	DeletingOwner() : BLooper("owner") { Run(); }

	void MessageReceived(BMessage* message) override
	{
		if (message->what != B_SAVE_REQUESTED) {
			BLooper::MessageReceived(message);
			return;
		}
		fHiddenBefore = message->GetInt32("hidden before", -1);
		// exchange() takes the pointer and leaves null in one step, so a second answer would only
		// delete null, which does nothing.
		delete fPanel.exchange(nullptr);
		// Comes last, because the test waits for this flag and then reads fHiddenBefore and the
		// hide counter. By then the answer is stored and the panel is gone.
		fDeleted = true;
	}

	std::atomic<BFilePanel*> fPanel{nullptr};
	std::atomic<int32> fHiddenBefore{-1};
	std::atomic<bool> fDeleted{false};
};

} // namespace

TEST_F(FilePanelTest, OpenPanelSendsTheChosenFilesAndThenCancel)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	EXPECT_TRUE(panel.IsShowing());
	// Folders come before files, each group by name, and .secret is left out.
	EXPECT_EQ(listed_names(&panel),
	          (std::vector<std::string>{"docs", "home", "a.zip", "b.tar", "c.7z"}));
	select_names(&panel, {"a.zip", "c.7z"});
	press(panel.Window(), Qt::Key_Return);
	// Waits for the cancel notice, as it is the later of the two messages; once it is in, the
	// answer must be there too.
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 1; }));

	std::vector<BMessage> messages = fRecorder->Messages();
	ASSERT_EQ(messages.size(), 2u);
	EXPECT_EQ(messages[0].what, uint32(B_REFS_RECEIVED));
	EXPECT_EQ(ref_names(messages[0], "refs"), (std::vector<std::string>{"a.zip", "c.7z"}));
	entry_ref ref;
	ASSERT_EQ(messages[0].FindRef("refs", 0, &ref), B_OK);
	EXPECT_EQ(ref_path(ref), fFolder / "a.zip");
	// Hidden when done: the cancel notice follows the answer.
	EXPECT_EQ(messages[1].GetInt32("old_what", 0), int32(B_REFS_RECEIVED));
	// The notice carries the panel's address, so a target that serves several panels can tell
	// which one was hidden.
	EXPECT_EQ(messages[1].GetPointer("source", nullptr), (const void*)&panel);
	EXPECT_FALSE(panel.IsShowing());
}

TEST_F(FilePanelTest, EnterOnAFolderEntersItAndBackspaceGoesUp)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	select_names(&panel, {"docs"});
	// Puts the focus on the list, so that the keys below act on its rows rather than edit a text
	// box.
	locked(panel.Window(), [&] { panel_window(&panel)->List()->MakeFocus(); });
	press(panel.Window(), Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) == fFolder / "docs"; }));
	EXPECT_EQ(listed_names(&panel), (std::vector<std::string>{"inner"}));
	EXPECT_TRUE(panel.IsShowing());

	press(panel.Window(), Qt::Key_Backspace);
	ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) == fFolder.Path(); }));
	// The folder we came from is selected.
	EXPECT_EQ(selected_names(&panel), (std::vector<std::string>{"docs"}));
	// Moving between folders is not a choice, so the target hears nothing of it.
	EXPECT_EQ(fRecorder->Messages().size(), 0u);
}

TEST_F(FilePanelTest, TypingANameSelectsIt)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	locked(panel.Window(), [&] { panel_window(&panel)->List()->MakeFocus(); });
	type_keys(panel.Window(), "b");
	ASSERT_TRUE(wait_for([&] { return selected_names(&panel).size() == 1; }));
	EXPECT_EQ(selected_names(&panel), (std::vector<std::string>{"b.tar"}));
	type_keys(panel.Window(), ".t");
	// "b.t" still names b.tar; "c" after a pause starts anew.
	snooze(50000);
	// The condition is never true, so this only lets the time run out. Waiting for "b.tar" would
	// return at once, since it was selected before the new keys.
	wait_for([] { return false; }, 100000);
	EXPECT_EQ(selected_names(&panel), (std::vector<std::string>{"b.tar"}));
}

TEST_F(FilePanelTest, EscapeAndTheCloseBoxHideWithCancel)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	press(panel.Window(), Qt::Key_Escape);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 1; }));
	EXPECT_FALSE(panel.IsShowing());
	EXPECT_EQ(fRecorder->Messages().size(), 1u);

	// The close box hides the panel; the window stays for the next Show.
	ShowIn(&panel, fFolder.Path());
	panel.Window()->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 2; }));
	EXPECT_FALSE(panel.IsShowing());
	ShowIn(&panel, fFolder.Path());
	EXPECT_TRUE(panel.IsShowing());
	// Hide() from the owner says so too.
	panel.Hide();
	EXPECT_EQ(fRecorder->First(B_CANCEL).GetPointer("source", nullptr), (const void*)&panel);
	// The count runs through the whole test: Escape, the close box and Hide() add one notice each.
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 3; }));
}

TEST_F(FilePanelTest, FolderPanelSendsTheCallersMessageWithTheFolder)
{
	// No start folder, folders as the only kind to choose, and a single selection.
	BFilePanel panel(B_OPEN_PANEL, &fTarget, NULL, B_DIRECTORY_NODE, false);
	BMessage browse('brfs');
	// A field of the caller's own, to show that the panel adds its refs to the given message and
	// keeps what was in it.
	browse.AddInt32("kept", 7);
	panel.SetMessage(&browse);
	ShowIn(&panel, fFolder.Path());
	EXPECT_EQ(listed_names(&panel), (std::vector<std::string>{"docs", "home"}));
	select_names(&panel, {"docs"});
	press(panel.Window(), Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 1; }));
	BMessage chosen = fRecorder->First('brfs');
	EXPECT_EQ(chosen.GetInt32("kept", 0), 7);
	entry_ref ref;
	ASSERT_EQ(chosen.FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref_path(ref), fFolder / "docs");
	EXPECT_EQ(fRecorder->First(B_CANCEL).GetInt32("old_what", 0), int32('brfs'));

	// Nothing selected: the folder shown is the choice.
	ShowIn(&panel, fFolder / "docs");
	// Opening the folder may leave a row selected, and then that row would be the choice instead
	// of the folder.
	locked(panel.Window(), [&] { panel_window(&panel)->List()->DeselectAll(); });
	press(panel.Window(), Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count('brfs') == 2; }));
	// Messages 0 and 1 are the first answer and its cancel notice, so the second answer is at
	// index 2.
	ASSERT_EQ(fRecorder->Messages().at(2).FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref_path(ref), fFolder / "docs");
}

TEST_F(FilePanelTest, SavePanelSendsFolderAndTypedName)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget);
	// The name box sits below the background view, the window's first child.
	BView* background = panel.Window()->ChildAt(0);
	ASSERT_NE(background, nullptr);
	BTextControl* name = dynamic_cast<BTextControl*>(background->FindView("text view"));
	ASSERT_NE(name, nullptr);
	ShowIn(&panel, fFolder / "docs");

	QLineEdit* field = nullptr;
	// Waits for the focus as well as the widget, as text sent before the box is ready could be
	// lost.
	ASSERT_TRUE(wait_for([&] {
		field = dynamic_cast<QLineEdit*>(widget_of(name->TextView()));
		return field != nullptr && field->hasFocus();
	}));
	// Japanese comes through the input method, the rest as keys.
	QInputMethodEvent compose;
	// A commit string delivers the finished text in one event, the way an input method does once
	// the user has accepted it.
	compose.setCommitString(QString::fromUtf8("新しい書庫"));
	QCoreApplication::sendEvent(field, &compose);
	QTest::keyClicks(field, ".zip");
	// Return is pressed only when the box holds the whole name, since the name is taken from
	// there.
	ASSERT_TRUE(wait_for([&] { return field->text() == QString::fromUtf8("新しい書庫.zip"); }));
	QTest::keyClick(field, Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 1; }));
	BMessage save = fRecorder->First(B_SAVE_REQUESTED);
	entry_ref folder;
	ASSERT_EQ(save.FindRef("directory", &folder), B_OK);
	EXPECT_EQ(ref_path(folder), fFolder / "docs");
	EXPECT_STREQ(save.GetString("name", ""), "新しい書庫.zip");
	EXPECT_EQ(fRecorder->First(B_CANCEL).GetInt32("old_what", 0), int32(B_SAVE_REQUESTED));
}

TEST_F(FilePanelTest, SavingOverAFileAsksFirst)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	panel.SetSaveText("b.tar");
	// The window handles this in its own thread, so the alert is not up yet when the call returns
	// and has to be waited for.
	panel.Window()->PostMessage(BPrivate::kMsgPanelAccept);
	std::string text;
	ASSERT_TRUE(wait_for([&] { return shown_alert(&text) != nullptr; }));
	EXPECT_NE(text.find("\"b.tar\" already exists"), std::string::npos) << text;
	// Escape declines to replace the file; Return, in the second round, agrees.
	ASSERT_TRUE(press_alert(Qt::Key_Escape));
	ASSERT_TRUE(wait_for([&] { return shown_alert() == nullptr; }));
	// Kept: nothing sent, the panel still asks for a name.
	wait_for([] { return false; }, 200000);
	// Looked at only after a pause: an unwanted answer would come late, and an immediate check
	// would miss it.
	EXPECT_EQ(fRecorder->Messages().size(), 0u);
	EXPECT_TRUE(panel.IsShowing());

	// The name box still holds "b.tar", so accepting again raises the same question without
	// setting the text anew.
	panel.Window()->PostMessage(BPrivate::kMsgPanelAccept);
	ASSERT_TRUE(wait_for([&] { return shown_alert() != nullptr; }));
	ASSERT_TRUE(press_alert(Qt::Key_Return));
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_SAVE_REQUESTED) == 1; }));
	EXPECT_STREQ(fRecorder->First(B_SAVE_REQUESTED).GetString("name", ""), "b.tar");
}

TEST_F(FilePanelTest, SaveNamesThatAreFoldersPathsOrBadGoWhereTheySay)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget);
	// The panel must stay open to go through all the rows; otherwise the first answer would hide
	// it.
	panel.SetHideWhenDone(false);
	ShowIn(&panel, fFolder.Path());
	// One after the other: each starts where the one before left the panel.
	struct Case {
		// Taken from the folder shown when the row begins. After the second row that is
		// docs/inner, so "../new.zip" is saved as new.zip in docs, while the panel itself stays in
		// docs/inner.
		const char* typed;
		const char* shownAfter; // the panel's folder afterwards
		const char* sentFolder; // NULL: nothing sent
		const char* sentName;
		// Marks names whose folder does not exist: an alert must come up and be closed before the
		// next row can start.
		bool error;
	} cases[] = {
	    {"docs", "docs", NULL, NULL, false},
	    {"../docs/inner", "docs/inner", NULL, NULL, false},
	    {"../new.zip", "docs/inner", "docs", "new.zip", false},
	    {"~/x.tar", "docs/inner", "home", "x.tar", false},
	    {"missing/x.zip", "docs/inner", NULL, NULL, true},
	    {"missing/", "docs/inner", NULL, NULL, true},
	    {"..", "docs", NULL, NULL, false},
	    {"/", "", NULL, NULL, false},
	};
	size_t sent = 0;
	for (const Case& c : cases) {
		// A row that only changes folder sends nothing and shows no alert, so a folder other than
		// this one is the sign that it is done. Each such row must therefore lead to a different
		// folder from the one before it.
		std::string before = panel_folder(&panel);
		panel.SetSaveText(c.typed);
		panel.Window()->PostMessage(BPrivate::kMsgPanelAccept);
		// An empty shownAfter stands for the root, which lies outside the test folder and cannot
		// be written relative to it.
		std::string shown = c.shownAfter[0] != '\0' ? fFolder / c.shownAfter : "/";
		if (c.sentFolder != NULL) {
			ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_SAVE_REQUESTED) == sent + 1; }))
			    << c.typed;
			sent++;
			// The newest message is the answer, as no cancel notice follows while the panel stays
			// open.
			BMessage save = fRecorder->Messages().back();
			EXPECT_STREQ(save.GetString("name", ""), c.sentName) << c.typed;
			entry_ref folder;
			ASSERT_EQ(save.FindRef("directory", &folder), B_OK);
			EXPECT_EQ(ref_path(folder), fFolder / c.sentFolder) << c.typed;
		} else if (c.error) {
			ASSERT_TRUE(wait_for([&] { return shown_alert() != nullptr; })) << c.typed;
			ASSERT_TRUE(press_alert(Qt::Key_Return));
			ASSERT_TRUE(wait_for([&] { return shown_alert() == nullptr; }));
		} else
			ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) != before; })) << c.typed;
		// Holds for all three kinds of row: after a save or an error the panel must still be where
		// it was.
		EXPECT_EQ(panel_folder(&panel), shown) << c.typed;
	}
	// Only "../new.zip" and "~/x.tar" name a file in a folder that exists.
	EXPECT_EQ(fRecorder->Count(B_SAVE_REQUESTED), 2u);
	EXPECT_TRUE(panel.IsShowing());
	EXPECT_EQ(fRecorder->Count(B_CANCEL), 0u);
}

TEST_F(FilePanelTest, SaveNameSelectsAndFileSelectionNamesIt)
{
	BFilePanel panel(B_SAVE_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	BTextControl* name =
	    dynamic_cast<BTextControl*>(panel.Window()->ChildAt(0)->FindView("text view"));
	QLineEdit* field = nullptr;
	ASSERT_TRUE(wait_for([&] {
		field = dynamic_cast<QLineEdit*>(widget_of(name->TextView()));
		return field != nullptr && field->hasFocus();
	}));
	QTest::keyClicks(field, "c.7z");
	ASSERT_TRUE(wait_for([&] { return selected_names(&panel).size() == 1; }));
	EXPECT_EQ(selected_names(&panel), (std::vector<std::string>{"c.7z"}));
	// Leaves "c.7", which is only the beginning of a name. In the name box that is not enough to
	// keep the row selected, unlike typing in the list.
	QTest::keyClick(field, Qt::Key_Backspace);
	ASSERT_TRUE(wait_for([&] { return selected_names(&panel).empty(); }));

	select_names(&panel, {"a.zip"});
	// The other direction: a file selected in the list puts its name into the box.
	ASSERT_TRUE(wait_for([&] { return field->text() == "a.zip"; }));
}

TEST_F(FilePanelTest, HiddenEntriesOnlyWhenAsked)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	EXPECT_FALSE(panel.IsShowingHidden());
	BCheckBox* box =
	    dynamic_cast<BCheckBox*>(panel.Window()->FindView(BPrivate::kPanelHiddenBoxName));
	ASSERT_NE(box, nullptr);
	QWidget* widget = nullptr;
	// Assigns inside the condition, so the widget is at hand for the click as soon as it exists.
	ASSERT_TRUE(wait_for([&] { return (widget = widget_of(box)) != nullptr; }));
	QTest::mouseClick(widget, Qt::LeftButton);
	ASSERT_TRUE(wait_for([&] { return listed_names(&panel).size() == 6; }));
	// Third place: after the two folders and first of the files, since the dot sorts before the
	// letters.
	EXPECT_EQ(listed_names(&panel).at(2), ".secret");
	EXPECT_TRUE(panel.IsShowingHidden());
	panel.SetShowHidden(false);
	// Read back without waiting: a call from the owner must have changed the listing by the time
	// it returns.
	EXPECT_EQ(listed_names(&panel).size(), 5u);
}

TEST_F(FilePanelTest, TypedFolderPathsUpAndHome)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	BTextControl* pathBox =
	    dynamic_cast<BTextControl*>(panel.Window()->FindView(BPrivate::kPanelPathBoxName));
	ASSERT_NE(pathBox, nullptr);
	QLineEdit* field = nullptr;
	// Waits until the box shows the current folder too. Typing sooner could be overwritten when
	// the panel fills in the path.
	ASSERT_TRUE(wait_for([&] {
		return (field = dynamic_cast<QLineEdit*>(widget_of(pathBox->TextView()))) != nullptr &&
		       field->text().toStdString() == fFolder.Path();
	}));
	field->setFocus();
	ASSERT_TRUE(wait_for([&] { return field->hasFocus(); }));
	// With everything selected, the typed path replaces the old one instead of being added to it.
	field->selectAll();
	QTest::keyClicks(field, (fFolder / "docs/inner").c_str());
	QTest::keyClick(field, Qt::Key_Return);
	ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) == fFolder / "docs/inner"; }));
	EXPECT_TRUE(wait_for([&] { return field->text().toStdString() == fFolder / "docs/inner"; }));

	// A path to nothing is an error, and the panel stays where it was.
	field->selectAll();
	QTest::keyClicks(field, "/no/such/folder");
	QTest::keyClick(field, Qt::Key_Return);
	std::string text;
	ASSERT_TRUE(wait_for([&] { return shown_alert(&text) != nullptr; }));
	EXPECT_NE(text.find("/no/such"), std::string::npos) << text;
	ASSERT_TRUE(press_alert(Qt::Key_Return));
	ASSERT_TRUE(wait_for([&] { return shown_alert() == nullptr; }));
	EXPECT_EQ(panel_folder(&panel), fFolder / "docs/inner");

	// Starts from docs/inner, where the failed path left the panel, so one step up is docs.
	panel.Window()->PostMessage(BPrivate::kMsgPanelUp);
	ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) == fFolder / "docs"; }));
	panel.Window()->PostMessage(BPrivate::kMsgPanelHome);
	ASSERT_TRUE(wait_for([&] { return panel_folder(&panel) == fFolder / "home"; }));
}

TEST_F(FilePanelTest, PanelDirectoryAndDefaults)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	// No folder given: the home folder.
	EXPECT_EQ(panel_folder(&panel), fFolder / "home");
	panel.SetPanelDirectory((fFolder / "docs").c_str());
	EXPECT_EQ(panel_folder(&panel), fFolder / "docs");
	// Not folders: the panel stays.
	panel.SetPanelDirectory((fFolder / "a.zip").c_str());
	panel.SetPanelDirectory((fFolder / "gone").c_str());
	// Never set, so it names no entry at all; like the file and the missing path before it, it
	// must not move the panel.
	entry_ref empty;
	panel.SetPanelDirectory(&empty);
	EXPECT_EQ(panel_folder(&panel), fFolder / "docs");
	entry_ref start = Ref(fFolder / "docs/inner");
	BFilePanel started(B_SAVE_PANEL, &fTarget, &start);
	EXPECT_EQ(panel_folder(&started), fFolder / "docs/inner");
	EXPECT_EQ(started.PanelMode(), B_SAVE_PANEL);
	// From here on the values are those of a panel that was built with defaults and never shown.
	EXPECT_EQ(panel.NodeFlavors(), uint32(B_FILE_NODE));
	EXPECT_TRUE(panel.HidesWhenDone());
	EXPECT_FALSE(panel.IsShowing());
	EXPECT_EQ(panel.Messenger(), fTarget);
}

TEST_F(FilePanelTest, SubclassAddsFieldsAndViews)
{
	AddingPanel panel(&fTarget);
	BWindow* window = panel.Window();
	// The save panel's own way to add a control below the name box.
	BMenuField* field = nullptr;
	float height = 0;
	// Held for the whole rebuild, so that the window's thread cannot draw or lay out a
	// half-changed window. The frames compared later are read under the same lock.
	ASSERT_TRUE(window->Lock());
	BView* background = window->ChildAt(0);
	BView* nameBox = background->FindView("text view");
	field = new BMenuField(BRect(0, 0, 100, 5), "MFieldTgtArc", "", new BPopUpMenu("(None)"),
	                       B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	field->MoveTo(10, nameBox->Frame().bottom + 5);
	background->AddChild(field);
	height = window->Bounds().Height();
	// While it is detached, the background is not affected by the window's resizing. It grows to
	// hold the new field, and the window is fitted to it before it is put back.
	window->RemoveChild(background);
	background->ResizeTo(background->Bounds().Width(), field->Frame().bottom + 5);
	window->ResizeTo(background->Frame().Width(), background->Frame().Height());
	window->AddChild(background);
	// Back to the old height, now with the background attached. The field follows the bottom edge,
	// so it moves up into the window, and the list has to give up the room.
	window->ResizeTo(window->Bounds().Width(), height);
	BRect fieldFrame = field->Frame();
	BRect nameFrame = nameBox->Frame();
	BRect listFrame = panel_window(&panel)->List()->Container()->Frame();
	window->Unlock();
	EXPECT_FLOAT_EQ(window->Bounds().Height(), height);
	EXPECT_LE(fieldFrame.bottom, height);
	EXPECT_GT(fieldFrame.top, nameFrame.bottom);
	EXPECT_LT(listFrame.bottom, nameFrame.top);

	ShowIn(&panel, fFolder.Path());
	panel.SetSaveText("out.zip");
	window->PostMessage(BPrivate::kMsgPanelAccept);
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_SAVE_REQUESTED) == 1; }));
	EXPECT_STREQ(fRecorder->First(B_SAVE_REQUESTED).GetString("added", ""), "by the subclass");
	// The cancel notice is the panel's own, not the subclass's message.
	ASSERT_TRUE(wait_for([&] { return fRecorder->Count(B_CANCEL) == 1; }));
	EXPECT_FALSE(fRecorder->First(B_CANCEL).HasString("added"));
}

// The panel's thread is done with the panel's hooks before the answer goes
// out, so the owner may delete the panel when it arrives.
TEST_F(FilePanelTest, OwnerMayDeleteThePanelWhenItsAnswerArrives)
{
	// Repeated because two threads could happen to run in the right order once even if nothing
	// enforced it.
	for (int round = 0; round < 5; round++) {
		std::atomic<int> hidden{0};
		DeletingOwner* owner = new DeletingOwner;
		BMessenger target(owner);
		CountingPanel* panel = new CountingPanel(&target, &hidden);
		ShowIn(panel, fFolder.Path());
		panel->SetSaveText("out.zip");
		// Made before the accept is sent: from then on the owner may delete the panel at any
		// moment, so the test must not go through the panel pointer again.
		BMessenger window(panel->Window());
		// Must be set before the accept, as the owner's thread takes the panel from here when the
		// answer arrives.
		owner->fPanel = panel;
		window.SendMessage(BPrivate::kMsgPanelAccept);
		ASSERT_TRUE(wait_for([&] { return owner->fDeleted.load(); }));
		EXPECT_EQ(owner->fHiddenBefore.load(), 1);
		// Still 1 after the deletion: deleting a panel that is already hidden must not call the
		// hook again.
		EXPECT_EQ(hidden.load(), 1);
		// Quit() has to be called with the looper locked, and it ends with the looper deleting
		// itself, so no unlock or delete follows.
		ASSERT_TRUE(owner->Lock());
		owner->Quit();
	}
}

TEST_F(FilePanelTest, OwnerAndPanelThreadsChangeThePanelTogether)
{
	BFilePanel panel(B_OPEN_PANEL, &fTarget);
	ShowIn(&panel, fFolder.Path());
	std::atomic<bool> stop{false};
	std::atomic<int> rounds{0};
	// The owner's thread moves the panel and reads it back ...
	std::thread owner([&] {
		const std::string folders[] = {fFolder.Path(), fFolder / "docs", fFolder / "docs/inner"};
		// Goes round the three folders and switches hidden entries on every other round, so the
		// listing keeps changing under the panel's thread.
		for (int i = 0; !stop; i++) {
			panel.SetPanelDirectory(folders[i % 3].c_str());
			entry_ref ref;
			panel.GetPanelDirectory(&ref);
			EXPECT_NE(ref.name, nullptr);
			panel.SetShowHidden(i % 2 == 0);
			panel.Rewind();
			entry_ref selected;
			while (panel.GetNextSelectedRef(&selected) == B_OK)
				;
			rounds++;
		}
	});
	// ... while the panel's own thread goes up, home and through rows.
	bigtime_t end = system_time() + 1500000;
	// Runs for one and a half seconds, as system_time() counts in microseconds.
	while (system_time() < end) {
		panel.Window()->PostMessage(BPrivate::kMsgPanelUp);
		panel.Window()->PostMessage(BPrivate::kMsgPanelHome);
		select_names(&panel, {"docs", "a.zip"});
		// Only a short pause between rounds, since the condition cannot come true.
		wait_for([] { return false; }, 5000);
	}
	// Must come before join(), as the owner's loop ends only on this flag.
	stop = true;
	owner.join();
	// Shows that the owner's thread really got its turns; if the two kept blocking each other, the
	// count would stay low.
	EXPECT_GT(rounds.load(), 10);
	EXPECT_TRUE(panel.IsShowing());
	EXPECT_FALSE(panel_folder(&panel).empty());
}
