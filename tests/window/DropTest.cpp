// Files reaching a window: dropped from another program, from the open panel
// or the launch (B_REFS_RECEIVED), and the selection commands.
#include <gtest/gtest.h>

#include <ColumnListView.h>
#include <MessagePrivate.h>

#include "MessageCodes.h"
#include "Samples.h"
#include "TNorpaInternalRawArchiver.h"
#include "WindowTestUtil.h"

namespace
{

// Sends files and selection commands to a real window and checks which files it takes in and for
// which it asks the application to open another window. Drop posts the message and syncs with the
// window; the tests then read its title and records under the lock and collect the requests with
// RequestedWindows. Requests pile up in the application's messages, so SetUp clears them, and a
// second call to RequestedWindows returns only those that came after the first.
class Drops : public ::testing::Test
{
protected:
	void SetUp() override
	{
		use_program_folder(NORPA_ADDON_DIR);
		use_test_language();
		clear_app_messages();
		samples::MakeSampleTree(fTemp / "tree", false);
		for (const char* name : {"a.zip", "b.zip", "c.zip"})
			ASSERT_TRUE(samples::MakeToolArchive("zip", fTemp / "tree", fTemp / name));
		samples::WriteFile(fTemp / "plain one.txt", "one\n");
		samples::WriteFile(fTemp / "二つ目.txt", "two\n");
	}

	// A drop as the display delivers it; remote is false for drags of this program.
	void Drop(TestWindow& w, const std::vector<std::string>& paths, bool dropped = true,
	          bool remote = true)
	{
		BMessage message(B_SIMPLE_DATA);
		for (const std::string& path : paths)
			message.AddRef("refs", &static_cast<const entry_ref&>(ref_for(path)));
		// Without this mark the message stays a bare B_SIMPLE_DATA, which the window is expected
		// to ignore.
		if (dropped)
			BMessage::Private(message).SetWasDropped(true, remote, BPoint(200, 200));
		w->PostMessage(&message);
		w.Sync();
		w.Sync(); // the drop is posted once more as B_REFS_RECEIVED, then to the view
		w.Sync();
	}

	std::vector<std::string> RequestedWindows()
	{
		std::vector<std::string> names;
		for (BMessage& m : take_app_messages(MSG_OPEN_ARC_WIN_RQTD)) {
			entry_ref ref;
			// Starts as a non-null pointer, so the null expected below can only come from the
			// message's own field.
			void* archiver = this;
			EXPECT_EQ(m.FindRef("ArcFName", &ref), B_OK);
			EXPECT_EQ(m.FindPointer("NorpaArchiver", &archiver), B_OK);
			EXPECT_EQ(archiver, nullptr);
			names.push_back(ref.name != nullptr ? ref.name : "");
		}
		return names;
	}

	size_t Entries(TestWindow& w)
	{
		size_t count = 0;
		locked(w.Get(), [&] {
			count = w.View()->ItemInfos().size();
			// Each count also checks that the list has one row per record; code that uses a
			// record's index as a row number depends on it.
			EXPECT_EQ(size_t(w.View()->ListView()->CountItems()), count);
		});
		return count;
	}

	samples::TempDir fTemp;
};

} // namespace

TEST_F(Drops, AnArchiveDroppedOnAnEmptyWindowOpensInIt)
{
	TestWindow w;
	Drop(w, {fTemp / "a.zip"});
	EXPECT_EQ(w.Title(), "a.zip - ヴィントロアーカイバ");
	EXPECT_GT(Entries(w), 5u);
	locked(w.Get(), [&] {
		EXPECT_FALSE(w.View()->IsChanged());
		EXPECT_EQ(w.View()->CurArc(), ref_for(fTemp / "a.zip"));
		EXPECT_NE(w.View()->CurArcver(), w.View()->InternalArcver());
	});
	EXPECT_TRUE(RequestedWindows().empty());
}

TEST_F(Drops, ThreeArchivesOnAnEmptyWindowOpenTheFirstHereAndAskForTwoWindows)
{
	TestWindow w;
	// The first archive fills the window, so it is no longer empty when the next two are handled;
	// each of those becomes a request, in the order dropped.
	Drop(w, {fTemp / "a.zip", fTemp / "b.zip", fTemp / "c.zip"});
	EXPECT_EQ(w.Title(), "a.zip - ヴィントロアーカイバ");
	EXPECT_EQ(RequestedWindows(), (std::vector<std::string>{"b.zip", "c.zip"}));
}

TEST_F(Drops, AnArchiveDroppedOnAnOpenArchiveAsksForAWindowOfItsOwn)
{
	TestWindow w(fTemp / "a.zip");
	size_t before = Entries(w);
	Drop(w, {fTemp / "b.zip"});
	EXPECT_EQ(RequestedWindows(), std::vector<std::string>{"b.zip"});
	EXPECT_EQ(Entries(w), before);
	EXPECT_EQ(w.Title(), "a.zip - ヴィントロアーカイバ");
}

TEST_F(Drops, PlainFilesJoinAnOpenArchiveAfterItsEntries)
{
	TestWindow w(fTemp / "a.zip");
	size_t before = Entries(w);
	TNorpaArchiver* archiver = nullptr;
	// Kept to show later that plain files join the archive without its archiver being replaced.
	locked(w.Get(), [&] { archiver = w.View()->CurArcver(); });
	Drop(w, {fTemp / "plain one.txt", fTemp / "二つ目.txt"});
	ASSERT_EQ(Entries(w), before + 2);
	EXPECT_TRUE(RequestedWindows().empty());
	locked(w.Get(), [&] {
		TVArchiverView* view = w.View();
		const std::vector<TItemInfo>& infos = view->ItemInfos();
		// The old entries keep their places, so with 8 of them the dropped files are records 8 and
		// 9.
		for (size_t i = 0; i < before; i++)
			EXPECT_TRUE(infos[i].mIsArcEntry);
		EXPECT_FALSE(infos[before].mIsArcEntry);
		EXPECT_EQ(std::string(infos[before].mFilePath), fTemp / "plain one.txt");
		EXPECT_EQ(std::string(infos[before + 1].mFilePath), fTemp / "二つ目.txt");
		EXPECT_EQ(view->CurArcver(), archiver);
		EXPECT_TRUE(view->IsChanged());
	});
	EXPECT_EQ(w.Title(), "a.zip - ヴィントロアーカイバ");
}

TEST_F(Drops, PlainFilesOnAnEmptyWindowJoinItAndAnArchiveAfterThemGetsAWindow)
{
	TestWindow w;
	// The order matters: the plain file is taken first, and from then on the window is not empty,
	// so the archive may not open in it.
	Drop(w, {fTemp / "plain one.txt", fTemp / "a.zip"});
	EXPECT_EQ(Entries(w), 1u);
	EXPECT_EQ(RequestedWindows(), std::vector<std::string>{"a.zip"});
	EXPECT_EQ(w.Title(), "新規書庫 - ヴィントロアーカイバ");
	locked(w.Get(), [&] {
		EXPECT_TRUE(w.View()->IsChanged());
		EXPECT_EQ(w.View()->CurArcver(), w.View()->InternalArcver());
		// Having plain files does not give the window an archive: the current one is still unset
		// and the internal archiver is in charge.
		EXPECT_EQ(w.View()->CurArc(), entry_ref());
	});
	Drop(w, {fTemp / "b.zip"});
	EXPECT_EQ(RequestedWindows(), std::vector<std::string>{"b.zip"});
}

TEST_F(Drops, DragsOfThisProgramAndMessagesThatWereNotDroppedAreLeftAlone)
{
	TestWindow w;
	// Three messages that must change nothing: a drag from this program itself, a message not
	// marked as dropped, and a drop without files.
	Drop(w, {fTemp / "a.zip"}, true, false);
	Drop(w, {fTemp / "a.zip"}, false);
	Drop(w, {});
	EXPECT_EQ(Entries(w), 0u);
	EXPECT_TRUE(RequestedWindows().empty());
	EXPECT_EQ(w.Title(), "新規書庫 - ヴィントロアーカイバ");
}

TEST_F(Drops, FilesFromTheOpenPanelOrTheLaunchAreRoutedTheSameWay)
{
	TestWindow w;
	BMessage refs(B_REFS_RECEIVED);
	// The plain file stands between two archives to show that it joins the one just opened, while
	// the second archive still asks for a window.
	for (const char* name : {"a.zip", "plain one.txt", "b.zip"})
		refs.AddRef("refs", &static_cast<const entry_ref&>(ref_for(fTemp / name)));
	w->PostMessage(&refs);
	// One sync fewer than in Drop, because this message already is the B_REFS_RECEIVED that a drop
	// is turned into.
	w.Sync();
	w.Sync();
	EXPECT_EQ(w.Title(), "a.zip - ヴィントロアーカイバ");
	EXPECT_EQ(RequestedWindows(), std::vector<std::string>{"b.zip"});
	locked(w.Get(), [&] {
		// A failed ASSERT leaves only this lambda, which is enough to keep back() from being
		// called on an empty vector.
		ASSERT_FALSE(w.View()->ItemInfos().empty());
		EXPECT_FALSE(w.View()->ItemInfos().back().mIsArcEntry);
	});
}

TEST_F(Drops, SelectAllAndDeselectWorkOnFullAndEmptyLists)
{
	TestWindow empty;
	// With no rows there is nothing to select, and the command must still go through with a count
	// of 0.
	empty->PostMessage(MSG_SEL_ALL, empty.View());
	empty.Sync();
	locked(empty.Get(), [&] { EXPECT_EQ(empty.View()->ListView()->CountSelectedItems(), 0); });

	TestWindow w(fTemp / "a.zip");
	size_t count = Entries(w);
	w->PostMessage(MSG_SEL_ALL, w.View());
	w.Sync();
	locked(w.Get(), [&] { EXPECT_EQ(size_t(w.View()->ListView()->CountSelectedItems()), count); });
	w->PostMessage(MSG_DESEL, w.View());
	w.Sync();
	locked(w.Get(), [&] { EXPECT_EQ(w.View()->ListView()->CountSelectedItems(), 0); });
}
