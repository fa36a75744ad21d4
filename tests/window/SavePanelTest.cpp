// The save panel's format menu built from a window's real archivers, and the
// answer it sends with the chosen archiver and format.
#include <gtest/gtest.h>

#include <cstring>

#include <Looper.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <TextControl.h>

#include "ArcWindowTestUtil.h"
#include "SaveName.h"
#include "TNorpaInternalRawArchiver.h"
#include "TVArchiverSavePanel.h"
#include "TempFolder.h"

using namespace arc_test;

namespace
{
// No add-on offers a bitmap group or two formats at once, so this one does:
// the menu must skip the first and list both of the others.
class TwoFormatArchiver : public TNorpaArchiver
{
public:
	TwoFormatArchiver()
	{
		// Set fills only four members of each format. Zeroing first gives the others a defined
		// value, which matters because a menu item carries the whole struct as raw bytes.
		memset(fFormats, 0, sizeof(fFormats));
		Set(&fFormats[0], 'bits', "image/png", "A picture");
		Set(&fFormats[1], 'ARCV', "application/zip", "First");
		Set(&fFormats[2], 'ARCV', "application/x-vnd.no-such-type", "Second");
	}
	const translation_format* OutputFormats(int32* outCount) const override
	{
		*outCount = 3;
		// The count of three includes the bitmap format, so a caller has to filter by group
		// itself. The pointer leads into this object and is good only while the archiver lives.
		return fFormats;
	}
	int32 SubClassCompatiIdent() const override { return 1; }

private:
	static void Set(translation_format* format, uint32 group, const char* mime, const char* name)
	{
		format->type = 'test';
		format->group = group;
		strcpy(format->MIME, mime);
		strcpy(format->name, name);
	}
	translation_format fFormats[3];
};

// Keeps the latest save answer for the test thread and drops other messages. It is made with new
// because Quit, called with the looper locked, ends its thread and frees it.
class Catcher : public BLooper
{
public:
	Catcher() : BLooper("catcher") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SAVE_REQUESTED) {
			fGot = *message;
			// Set after the copy, so a thread that sees true finds the complete message in fGot.
			fDone = true;
		}
	}
	BMessage fGot;
	std::atomic<bool> fDone{false};
};

// Copies labels and messages under the window's lock, so that callers can examine them without it.
// Each item must have a message, since it is dereferenced. What FindData or FindString returns
// points into these copies, so the vector must outlive such pointers.
std::vector<std::pair<std::string, BMessage>> items_of(TVArchiverSavePanel* panel)
{
	std::vector<std::pair<std::string, BMessage>> items;
	locked(panel->Window(), [&] {
		BMenu* menu = panel->FormatField()->Menu();
		for (int32 i = 0; i < menu->CountItems(); i++)
			items.push_back({menu->ItemAt(i)->Label(), *menu->ItemAt(i)->Message()});
	});
	return items;
}

class SavePanelTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { use_addons_beside_test(); }
};
} // namespace

TEST_F(SavePanelTest, OneItemPerWritableFormatNamedWithItsExtension)
{
	ArcWindow window;
	std::vector<TNorpaArchiver*> archivers;
	// The vector is a copy, but its pointers are the window's own archivers, which is why the
	// pointer found in each item can be compared directly with them below.
	window.Run([&] { archivers = *window.View()->Archivers(); });
	BMessenger target(be_app);
	TVArchiverSavePanel panel(&target, &archivers);
	auto items = items_of(&panel);

	// The expected list is worked out from the archivers alone, in their order, so that items[i]
	// can be matched with writers[i]. This pairing holds while each writer offers a single format;
	// a second one would make the sizes differ.
	std::vector<TNorpaArchiver*> writers;
	for (TNorpaArchiver* archiver : archivers) {
		int32 count = 0;
		archiver->OutputFormats(&count);
		if (count > 0 && dynamic_cast<TNorpaInternalRawArchiver*>(archiver) == nullptr)
			writers.push_back(archiver);
	}
	ASSERT_EQ(items.size(), 9u) << "the nine writable formats of the basic pack";
	ASSERT_EQ(items.size(), writers.size());
	// Each comparison adds 0 or 1, so this counts the matching labels and catches a duplicate as
	// well as a missing item.
	size_t aes = 0;
	for (const auto& item : items)
		aes += item.first == "ZIP (AES-256) (zip)";
	EXPECT_EQ(aes, 1u) << "the AES zip, from its own add-on";
	size_t aes7z = 0;
	for (const auto& item : items)
		aes7z += item.first == "7z (AES-256, names encrypted) (7z)";
	EXPECT_EQ(aes7z, 1u) << "the AES 7z, from its own add-on";
	for (size_t i = 0; i < items.size(); i++) {
		int32 count = 0;
		const translation_format* format = writers[i]->OutputFormats(&count);
		void* pointer = nullptr;
		EXPECT_EQ(items[i].second.FindPointer("NorpaArchiver", &pointer), B_OK);
		EXPECT_EQ(pointer, writers[i]);
		const void* data = nullptr;
		ssize_t size = 0;
		// An ASSERT, because the bytes are compared next and data would still be null if the field
		// were missing.
		ASSERT_EQ(items[i].second.FindData("OutFmt", B_RAW_TYPE, &data, &size), B_OK);
		ASSERT_EQ(size, ssize_t(sizeof(translation_format)));
		EXPECT_EQ(memcmp(data, format, sizeof(translation_format)), 0);
		const char* extension = nullptr;
		ASSERT_EQ(items[i].second.FindString("Extension", &extension), B_OK) << format->MIME;
		// The extension is appended even when the name has brackets of its own: "ZIP (AES-256)"
		// with "zip" gives "ZIP (AES-256) (zip)".
		EXPECT_EQ(items[i].first, std::string(format->name) + " (" + extension + ")");
		if (strcmp(format->MIME, "application/zip") == 0)
			EXPECT_STREQ(extension, "zip");
		if (strcmp(format->MIME, "application/x-7z-compressed") == 0)
			EXPECT_STREQ(extension, "7z");
	}

	// The first is marked; the field sits 10 from the left below the name box.
	locked(panel.Window(), [&] {
		BMenuField* field = panel.FormatField();
		EXPECT_EQ(field->Menu()->FindMarkedIndex(), 0);
		EXPECT_STREQ(field->Label(), "保存（圧縮）形式：");
		BView* nameBox = panel.Window()->ChildAt(0)->FindView("text view");
		// In a lambda an ASSERT leaves only the lambda. That is enough here, since the rest of it
		// is what would use the null pointer.
		ASSERT_NE(nameBox, nullptr);
		EXPECT_EQ(field->Frame().left, 10);
		EXPECT_EQ(field->Frame().top, nameBox->Frame().bottom + 5);
		EXPECT_EQ(field->Parent(), panel.Window()->ChildAt(0));
	});
}

TEST_F(SavePanelTest, BitmapFormatsAndTheRawArchiverGiveNoItem)
{
	TwoFormatArchiver* two = new TwoFormatArchiver();
	TNorpaInternalRawArchiver* raw = new TNorpaInternalRawArchiver();
	std::vector<TNorpaArchiver*> archivers = {raw, two};
	BMessenger target(be_app);
	TVArchiverSavePanel panel(&target, &archivers);
	auto items = items_of(&panel);
	// Of the three formats of the one archiver the 'bits' one is dropped, and the raw archiver
	// adds nothing although it comes first in the list.
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].first, "First (zip)");
	EXPECT_EQ(items[1].first, "Second") << "a type the database does not know has no extension";
	// The field is absent altogether rather than present and empty, so a reader of the item must
	// allow for FindString failing.
	EXPECT_FALSE(items[1].second.HasString("Extension"));
	for (auto& item : items) {
		void* pointer = nullptr;
		item.second.FindPointer("NorpaArchiver", &pointer);
		// Both items name the same archiver, so only their OutFmt tells the two formats apart.
		EXPECT_EQ(pointer, two);
	}
}

TEST_F(SavePanelTest, TheAnswerCarriesTheMarkedArchiverAndFormatButNoExtension)
{
	TwoFormatArchiver* two = new TwoFormatArchiver();
	std::vector<TNorpaArchiver*> archivers = {two};
	Catcher* catcher = new Catcher();
	catcher->Run();
	BMessenger target(catcher);
	TVArchiverSavePanel panel(&target, &archivers);
	// The second item is marked because the first is marked from the start: an answer that ignored
	// the mark would carry "First" and fail below.
	locked(panel.Window(), [&] { panel.FormatField()->Menu()->ItemAt(1)->SetMarked(true); });

	TempFolder folder;
	BMessage answer(B_SAVE_REQUESTED);
	entry_ref dir = ref_for(folder.Path());
	answer.AddRef("directory", &dir);
	answer.AddString("name", "x.zip");
	// Called directly, with no save button involved. The catcher gets the answer on its own
	// thread, hence the wait before it is read.
	panel.SendMessage(&target, &answer);
	ASSERT_TRUE(wait_for([&] { return catcher->fDone.load(); }));

	BMessage got;
	if (catcher->Lock()) {
		// The message is copied out before Quit, after which the catcher is gone and must not be
		// touched.
		got = catcher->fGot;
		catcher->Quit();
	}
	void* pointer = nullptr;
	EXPECT_EQ(got.FindPointer("NorpaArchiver", &pointer), B_OK);
	EXPECT_EQ(pointer, two);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(got.FindData("OutFmt", B_RAW_TYPE, &data, &size), B_OK);
	EXPECT_STREQ(static_cast<const translation_format*>(data)->name, "Second");
	EXPECT_FALSE(got.HasString("Extension"));
	// The panel adds its fields to the answer it was given; the directory and name already there
	// must survive.
	EXPECT_TRUE(got.HasRef("directory"));
	EXPECT_TRUE(got.HasString("name"));
}

TEST_F(SavePanelTest, WithNoWritableFormatTheMenuIsEmptyAndTheAnswerCarriesNone)
{
	std::vector<TNorpaArchiver*> archivers = {new TNorpaInternalRawArchiver()};
	Catcher* catcher = new Catcher();
	catcher->Run();
	BMessenger target(catcher);
	TVArchiverSavePanel panel(&target, &archivers);
	EXPECT_TRUE(items_of(&panel).empty());
	BMessage answer(B_SAVE_REQUESTED);
	// An answer must still arrive with nothing marked in the menu; it just goes out without the
	// two format fields.
	panel.SendMessage(&target, &answer);
	ASSERT_TRUE(wait_for([&] { return catcher->fDone.load(); }));
	if (catcher->Lock()) {
		EXPECT_FALSE(catcher->fGot.HasPointer("NorpaArchiver"));
		EXPECT_FALSE(catcher->fGot.HasData("OutFmt", B_RAW_TYPE));
		catcher->Quit();
	}
}

namespace
{
std::string name_box_text(TVArchiverSavePanel* panel)
{
	std::string text;
	locked(panel->Window(), [&] {
		BTextControl* box =
		    dynamic_cast<BTextControl*>(panel->Window()->ChildAt(0)->FindView("text view"));
		// A missing box reads as "?", so that it cannot pass for an empty name, which some tests
		// expect.
		text = box != nullptr && box->Text() != nullptr ? box->Text() : "?";
	});
	return text;
}

translation_format FormatAt(TVArchiverSavePanel* panel, int32 index)
{
	translation_format format;
	const void* data = nullptr;
	ssize_t size = 0;
	auto items = items_of(panel);
	items[index].second.FindData("OutFmt", B_RAW_TYPE, &data, &size);
	// Copied out before returning, since data points into the local items. The index must be that
	// of an existing item with an OutFmt field; callers check item_for's result first.
	memcpy(&format, data, sizeof(format));
	return format;
}

// The index of the item whose format has the MIME type.
int32 item_for(TVArchiverSavePanel* panel, const char* mime)
{
	auto items = items_of(panel);
	for (size_t i = 0; i < items.size(); i++) {
		const void* data = nullptr;
		ssize_t size = 0;
		// Two items can share a MIME type, as the plain and the AES zip do, so the types 'ZAES'
		// and '7ZAE' are passed over to reach the plain one. The order of the conditions matters:
		// data is read only once FindData has succeeded.
		if (items[i].second.FindData("OutFmt", B_RAW_TYPE, &data, &size) == B_OK &&
		    strcmp(static_cast<const translation_format*>(data)->MIME, mime) == 0 &&
		    static_cast<const translation_format*>(data)->type != 'ZAES' &&
		    static_cast<const translation_format*>(data)->type != '7ZAE')
			return int32(i);
	}
	return -1;
}
} // namespace

// The suffix rules against every format the real add-ons write, with the suffixes the
// platform's type database registers for them.
TEST_F(SavePanelTest, ANameGetsTheSuffixOfItsFormatAndChangesWithIt)
{
	ArcWindow window;
	std::vector<TNorpaArchiver*> archivers;
	window.Run([&] { archivers = *window.View()->Archivers(); });
	// The order counts: suffixes is filled in step with this table, so kExpected[a] describes
	// suffixes[a], and suffixes[3] below means tar.gz.
	const struct {
		const char* mime;
		const char* first;
	} kExpected[] = {
	    {"application/zip", "zip"},
	    {"application/x-7z-compressed", "7z"},
	    {"application/x-tar", "tar"},
	    {"application/x-compressed-tar", "tar.gz"},
	    {"application/x-bzip-compressed-tar", "tar.bz2"},
	    {"application/x-xz-compressed-tar", "tar.xz"},
	    {"application/x-zstd-compressed-tar", "tar.zst"},
	};
	std::vector<std::vector<std::string>> suffixes;
	std::vector<std::string> known;
	for (const auto& expected : kExpected) {
		bool found = false;
		for (TNorpaArchiver* archiver : archivers) {
			int32 count = 0;
			const translation_format* formats = archiver->OutputFormats(&count);
			for (int32 i = 0; i < count; i++) {
				// Once a type: the plain and the AES zip share theirs.
				if (found || strcmp(formats[i].MIME, expected.mime) != 0 ||
				    dynamic_cast<TNorpaInternalRawArchiver*>(archiver) != nullptr)
					continue;
				suffixes.push_back(TVArchiverSavePanel::Extensions(formats[i]));
				found = true;
			}
		}
		// Must come before back() is used, which would otherwise give the previous type's
		// suffixes, or fail on an empty vector.
		ASSERT_TRUE(found) << expected.mime;
		ASSERT_FALSE(suffixes.back().empty()) << expected.mime;
		EXPECT_EQ(suffixes.back().front(), expected.first) << expected.mime;
		known.insert(known.end(), suffixes.back().begin(), suffixes.back().end());
	}
	for (size_t a = 0; a < suffixes.size(); a++) {
		SCOPED_TRACE(kExpected[a].mime);
		const std::vector<std::string>& own = suffixes[a];
		std::string first = own.front();
		EXPECT_EQ(save_name::with_suffix("conv", own), "conv." + first);
		EXPECT_EQ(save_name::with_suffix("日本語の名前", own), "日本語の名前." + first);
		// An empty name stays empty instead of turning into a bare ".zip".
		EXPECT_EQ(save_name::with_suffix("", own), "");
		EXPECT_EQ(save_name::with_suffix("my.notes", own), "my.notes." + first);
		for (const std::string& suffix : own) {
			// Any suffix of the format will do, not just the first, and the name is then left as
			// typed, including its case.
			EXPECT_EQ(save_name::with_suffix("conv." + suffix, own), "conv." + suffix);
			std::string upper = suffix;
			for (char& c : upper)
				c = char(toupper(c));
			EXPECT_EQ(save_name::with_suffix("CONV." + upper, own), "CONV." + upper);
			// A suffix alone is a stem, not a suffix.
			EXPECT_EQ(save_name::stem_of("." + suffix, known), "." + suffix);
		}
		// Every format is switched to every other and to itself. A compound suffix goes as a
		// whole: "archive.tar.gz" becomes "archive.zip", not "archive.tar.zip". In "v1.2.zip" only
		// "zip" is replaced, since "2" is no known suffix.
		for (size_t b = 0; b < suffixes.size(); b++) {
			std::string other = suffixes[b].front();
			EXPECT_EQ(save_name::switch_suffix("archive." + first, known, suffixes[b]),
			          "archive." + other);
			EXPECT_EQ(save_name::switch_suffix("v1.2." + first, known, suffixes[b]),
			          "v1.2." + other);
		}
		EXPECT_EQ(save_name::switch_suffix("archive", known, own), "archive." + first);
		EXPECT_EQ(save_name::switch_suffix("", known, own), "");
	}
	EXPECT_EQ(save_name::with_suffix("archive", suffixes[3]), "archive.tar.gz");
	EXPECT_EQ(save_name::with_suffix("archive.tgz", suffixes[3]), "archive.tgz");
	// "gz" alone is not a suffix of this format, so it counts as part of the name and the full
	// "tar.gz" is added.
	EXPECT_EQ(save_name::with_suffix("archive.gz", suffixes[3]), "archive.gz.tar.gz");
}

// Through the panel: it starts from the window's archive, its menu changes the suffix, and a
// name typed without one is saved with the marked format's.
TEST_F(SavePanelTest, TheMenuChangesTheSuffixAndATypedNameIsCompleted)
{
	ArcWindow window;
	std::vector<TNorpaArchiver*> archivers;
	window.Run([&] { archivers = *window.View()->Archivers(); });
	Catcher* catcher = new Catcher();
	catcher->Run();
	BMessenger target(catcher);
	TVArchiverSavePanel panel(&target, &archivers);
	// Shown, so that its window's thread hears its menu and its buttons.
	panel.Show();
	int32 zip = item_for(&panel, "application/zip");
	int32 sevenZip = item_for(&panel, "application/x-7z-compressed");
	int32 tarGz = item_for(&panel, "application/x-compressed-tar");
	ASSERT_GE(zip, 0);
	ASSERT_GE(sevenZip, 0);
	ASSERT_GE(tarGz, 0);
	// Marks the item under the lock, then invokes it as a user's pick would. The window's thread
	// acts on that later, so callers wait for the name box to change.
	auto choose = [&](int32 index) {
		BMenuItem* item = nullptr;
		locked(panel.Window(), [&] {
			item = panel.FormatField()->Menu()->ItemAt(index);
			item->SetMarked(true);
		});
		item->Invoke();
	};
	choose(zip);
	ASSERT_TRUE(wait_for([&] { return name_box_text(&panel).empty(); }));

	// Another window's name typed before does not stay: the panel starts from this one's.
	panel.SetSaveText("typed-in-another-window");
	panel.StartFromName("photos.tar.gz");
	// Needs no wait, unlike the choices below: StartFromName has set the box by the time it
	// returns. It already applies the marked format, so "photos.tar.gz" opens as "photos.zip".
	EXPECT_EQ(name_box_text(&panel), "photos.zip");
	choose(sevenZip);
	EXPECT_TRUE(wait_for([&] { return name_box_text(&panel) == "photos.7z"; }))
	    << name_box_text(&panel);
	choose(tarGz);
	EXPECT_TRUE(wait_for([&] { return name_box_text(&panel) == "photos.tar.gz"; }))
	    << name_box_text(&panel);
	panel.StartFromName("");
	EXPECT_EQ(name_box_text(&panel), "");

	TempFolder folder;
	panel.SetPanelDirectory(folder.Path().c_str());
	// Saving completes a name but does not switch its suffix: "conv.zip" typed with 7z marked
	// becomes "conv.zip.7z", whereas a menu choice would have made it "conv.7z".
	const struct {
		int32 item;
		const char* typed;
		const char* saved;
	} cases[] = {
	    {zip, "conv", "conv.zip"},
	    {zip, "conv.ZIP", "conv.ZIP"},
	    {tarGz, "conv", "conv.tar.gz"},
	    {tarGz, "keep.tgz", "keep.tgz"},
	    {sevenZip, "conv.zip", "conv.zip.7z"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.typed);
		// The choice is heard once the name box follows it: one choice pending at a time.
		panel.SetSaveText("x");
		// Starting from a bare "x" makes each choice visible, even of the format already marked:
		// the box has to turn into "x.zip", "x.tar.gz" or "x.7z".
		std::string next =
		    save_name::with_suffix("x", TVArchiverSavePanel::Extensions(FormatAt(&panel, c.item)));
		choose(c.item);
		ASSERT_TRUE(wait_for([&] { return name_box_text(&panel) == next; }));
		// Typed only after the choice has been heard; a late one would still change the suffix of
		// this name.
		panel.SetSaveText(c.typed);
		catcher->Lock();
		// Cleared before the save is asked for, or the wait below would be met by the previous
		// round's answer.
		catcher->fDone = false;
		catcher->Unlock();
		panel.Window()->PostMessage('fpAc');
		ASSERT_TRUE(wait_for([&] { return catcher->fDone.load(); }));
		std::string saved;
		if (catcher->Lock()) {
			const char* name = nullptr;
			catcher->fGot.FindString("name", &name);
			saved = name != nullptr ? name : "";
			// Unlocked and not quit, because the same catcher serves the next round. The name was
			// copied first, as its pointer leads into fGot.
			catcher->Unlock();
		}
		EXPECT_EQ(saved, c.saved);
		EXPECT_EQ(name_box_text(&panel), c.saved) << "the name box shows what is saved";
	}
	panel.Hide();
	if (catcher->Lock())
		catcher->Quit();
}
