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
		memset(fFormats, 0, sizeof(fFormats));
		Set(&fFormats[0], 'bits', "image/png", "A picture");
		Set(&fFormats[1], 'ARCV', "application/zip", "First");
		Set(&fFormats[2], 'ARCV', "application/x-vnd.no-such-type", "Second");
	}
	const translation_format* OutputFormats(int32* outCount) const override
	{
		*outCount = 3;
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

class Catcher : public BLooper
{
public:
	Catcher() : BLooper("catcher") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == B_SAVE_REQUESTED) {
			fGot = *message;
			fDone = true;
		}
	}
	BMessage fGot;
	std::atomic<bool> fDone{false};
};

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
	window.Run([&] { archivers = *window.View()->Archivers(); });
	BMessenger target(be_app);
	TVArchiverSavePanel panel(&target, &archivers);
	auto items = items_of(&panel);

	std::vector<TNorpaArchiver*> writers;
	for (TNorpaArchiver* archiver : archivers) {
		int32 count = 0;
		archiver->OutputFormats(&count);
		if (count > 0 && dynamic_cast<TNorpaInternalRawArchiver*>(archiver) == nullptr)
			writers.push_back(archiver);
	}
	ASSERT_EQ(items.size(), 7u) << "the seven writable formats of the basic pack";
	ASSERT_EQ(items.size(), writers.size());
	for (size_t i = 0; i < items.size(); i++) {
		int32 count = 0;
		const translation_format* format = writers[i]->OutputFormats(&count);
		void* pointer = nullptr;
		EXPECT_EQ(items[i].second.FindPointer("NorpaArchiver", &pointer), B_OK);
		EXPECT_EQ(pointer, writers[i]);
		const void* data = nullptr;
		ssize_t size = 0;
		ASSERT_EQ(items[i].second.FindData("OutFmt", B_RAW_TYPE, &data, &size), B_OK);
		ASSERT_EQ(size, ssize_t(sizeof(translation_format)));
		EXPECT_EQ(memcmp(data, format, sizeof(translation_format)), 0);
		const char* extension = nullptr;
		ASSERT_EQ(items[i].second.FindString("Extension", &extension), B_OK) << format->MIME;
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
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[0].first, "First (zip)");
	EXPECT_EQ(items[1].first, "Second") << "a type the database does not know has no extension";
	EXPECT_FALSE(items[1].second.HasString("Extension"));
	for (auto& item : items) {
		void* pointer = nullptr;
		item.second.FindPointer("NorpaArchiver", &pointer);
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
	locked(panel.Window(), [&] { panel.FormatField()->Menu()->ItemAt(1)->SetMarked(true); });

	TempFolder folder;
	BMessage answer(B_SAVE_REQUESTED);
	entry_ref dir = ref_for(folder.Path());
	answer.AddRef("directory", &dir);
	answer.AddString("name", "x.zip");
	panel.SendMessage(&target, &answer);
	ASSERT_TRUE(wait_for([&] { return catcher->fDone.load(); }));

	BMessage got;
	if (catcher->Lock()) {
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
	panel.SendMessage(&target, &answer);
	ASSERT_TRUE(wait_for([&] { return catcher->fDone.load(); }));
	if (catcher->Lock()) {
		EXPECT_FALSE(catcher->fGot.HasPointer("NorpaArchiver"));
		EXPECT_FALSE(catcher->fGot.HasData("OutFmt", B_RAW_TYPE));
		catcher->Quit();
	}
}
