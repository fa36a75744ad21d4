// What a drag out of the list carries: the selected rows of an archive made by zip,
// extracted through the real add-on into the window's private folder (a folder with
// everything below it), compared with what bsdtar extracts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ColumnListView.h>
#include <Path.h>
#include <View.h>

#include "ArcWindowTestUtil.h"
#include "TNorpaArchiver.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
class DragOutTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }

	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fTmp.Write("src/readme.txt", "read me\n");
		fTmp.Write("src/docs/guide.txt", std::string(20000, 'g'));
		fTmp.Write("src/docs/deep/note.txt", "note");
		fTmp.Write("src/日本語の名前.txt", "名前");
		fArchive = fTmp / "made.zip";
		run("cd " + shq(fTmp / "src") + " && zip -qr " + shq(fArchive) +
		    " readme.txt docs 日本語の名前.txt");
		run("mkdir " + shq(fTmp / "tool") + " && bsdtar -xf " + shq(fArchive) + " -C " +
		    shq(fTmp / "tool"));
	}

	// Selects the rows named, runs PrepareDragOut on the window's thread and gives back
	// the dropped paths.
	std::vector<std::string> Prepare(ArcWindow& window, const std::vector<std::string>& rows,
	                                 bool* prepared, bool* directSave)
	{
		std::vector<std::string> names = window.Names();
		BMessage drag;
		std::vector<std::string> alerts = window.Run([&] {
			ColumnListView* list = window.View()->ListView();
			list->DeselectAll();
			for (size_t i = 0; i < names.size(); i++)
				for (const std::string& row : rows)
					if (names[i] == row)
						list->Select(int32(i), true);
			*prepared = window.View()->PrepareDragOut(&drag);
		});
		EXPECT_TRUE(alerts.empty()) << alerts[0];
		*directSave = drag.GetBool(B_DRAG_DIRECT_SAVE, false);
		std::vector<std::string> paths;
		entry_ref ref;
		for (int32 i = 0; drag.FindRef("refs", i, &ref) == B_OK; i++)
			paths.push_back(BPath(&ref).Path());
		return paths;
	}

	TempFolder fTmp;
	std::string fArchive;
};

std::string leaf(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

std::string parent(const std::string& path)
{
	return path.substr(0, path.rfind('/'));
}
} // namespace

TEST_F(DragOutTest, SelectedRowsAndFoldersWithTheirContentsAreExtractedPrivately)
{
	std::string folder;
	{
		ArcWindow window(fArchive);
		// The user's setting would lose the folder's inside; the drag keeps it.
		TNorpaArchiver* archiver = window.View()->CurArcver();
		window.Run([&] { archiver->SetJunkPathsInMelting(true); });
		bool prepared = false, directSave = false;
		// The folder's own rows below it are dropped with it, not again.
		std::vector<std::string> paths =
		    Prepare(window, {"readme.txt", "docs/", "docs/deep/note.txt", "日本語の名前.txt"},
		            &prepared, &directSave);
		ASSERT_TRUE(prepared);
		EXPECT_TRUE(directSave);
		ASSERT_EQ(paths.size(), 3u);
		EXPECT_EQ(leaf(paths[0]), "readme.txt");
		EXPECT_EQ(leaf(paths[1]), "docs");
		EXPECT_EQ(leaf(paths[2]), "日本語の名前.txt");
		for (const std::string& path : paths)
			EXPECT_EQ(parent(path), parent(paths[0]));
		EXPECT_EQ(tree_of(parent(paths[0])), tree_of(fTmp / "tool"));
		window.Run([&] { EXPECT_TRUE(archiver->JunkPathsInMelting()); });

		// The private folder: the host's own, 0700; each drag gets a fresh one inside it.
		folder = parent(parent(paths[0]));
		EXPECT_EQ(leaf(folder).rfind("VintoroArchiverTmp_", 0), 0u) << folder;
		struct stat st;
		ASSERT_EQ(stat(folder.c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0700u);
		std::vector<std::string> again = Prepare(window, {"readme.txt"}, &prepared, &directSave);
		ASSERT_EQ(again.size(), 1u);
		EXPECT_NE(parent(again[0]), parent(paths[0]));
		EXPECT_EQ(parent(parent(again[0])), folder);
		EXPECT_EQ(sha_of(again[0]), sha_of(fTmp / "tool/readme.txt"));
	}
	// Gone with the window.
	EXPECT_TRUE(wait_for([&] {
		struct stat st;
		return stat(folder.c_str(), &st) != 0;
	}));
}

TEST_F(DragOutTest, NothingSelectedDragsNothing)
{
	ArcWindow window(fArchive);
	bool prepared = true, directSave = false;
	EXPECT_TRUE(Prepare(window, {}, &prepared, &directSave).empty());
	EXPECT_FALSE(prepared);
}
