// The language table of the program: the built-in Japanese table from this
// test's own resources (the program's "_LLM" resource), English from the
// language file made at build time, and composed texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Message.h>

#include <AppIdentity.h>
#include <TVArchiverLLM.h>

#include "../framework/TempFolder.h"

#ifndef VA_BIN_FOLDER
#error "VA_BIN_FOLDER names the folder of the built language file"
#endif

namespace
{

// Uses EXPECT, since ASSERT cannot be used in a function that returns a value.
std::string flattened(const BMessage& message)
{
	std::string data(message.FlattenedSize(), '\0');
	EXPECT_EQ(message.Flatten(data.data(), data.size()), B_OK);
	return data;
}

// A language file holding the given texts.
std::string language_file(const std::vector<std::string>& texts)
{
	// The order of the texts matters: the position of a string in "_zLM" is the number Msg() is
	// asked for.
	BMessage table('_LLM');
	for (const std::string& text : texts)
		table.AddString("_zLM", text.c_str());
	BMessage file;
	file.AddMessage("_LLM", &table);
	return flattened(file);
}

// Checks structure only: each lead byte must be followed by its number of continuation bytes. For
// example 書 is E6 9B B8; E6 >> 4 is 14, so three bytes are taken and the other two must match the
// pattern 10xxxxxx.
bool valid_utf8(const std::string& text)
{
	for (size_t i = 0; i < text.size();) {
		unsigned char c = text[i];
		size_t length = c < 0x80         ? 1
		                : (c >> 5) == 6  ? 2
		                : (c >> 4) == 14 ? 3
		                : (c >> 3) == 30 ? 4
		                                 : 0;
		// Length 0 means a byte that cannot start a character, such as a stray continuation byte.
		// Returning here also keeps the loop from standing still, and the size check keeps the
		// inner loop within the text when a character is cut off at the end.
		if (length == 0 || i + length > text.size())
			return false;
		for (size_t k = 1; k < length; k++) {
			if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
				return false;
		}
		i += length;
	}
	return true;
}

// Ends in a slash, as do the other non-empty folders these tests hand to Load().
const std::string kBinFolder = std::string(VA_BIN_FOLDER) + "/";

} // namespace

TEST(LanguageTable, JapaneseComesFromTheBuiltInResource)
{
	TVArchiverLLM llm;
	// Before any Load() a number gives an empty string, not a null pointer, which STREQ would tell
	// apart.
	EXPECT_STREQ(llm.Msg(0), "");
	ASSERT_TRUE(llm.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_JAPANESE));
	EXPECT_STREQ(llm.Msg(0), "ヴィントロアーカイバ");
	EXPECT_STREQ(llm.Msg(1), "ＫＯＲＶＥＬ");
	EXPECT_STREQ(llm.Msg(7), "新規書庫");
	EXPECT_STREQ(llm.Msg(8), "★");
	// Text 11 is not stored but composed: text 8, a space, text 0, a space, text 8. Text 12 is
	// composed as well, from gCrightPrfx and text 1.
	EXPECT_STREQ(llm.Msg(11), "★ ヴィントロアーカイバ ★");
	EXPECT_EQ(std::string(llm.Msg(12)), std::string(gCrightPrfx) + "ＫＯＲＶＥＬ");
	// The numbers just past the stored texts (10) and just past the composed ones (13) are tried
	// along with far and negative ones; each must give an empty string.
	for (int n : {10, 13, 100, -1, -100})
		EXPECT_STREQ(llm.Msg(n), "") << n;
	// The named texts of the program's own alerts, beside the numbered ones.
	EXPECT_STREQ(llm.Text(LLM_LISTING_DAMAGED, "none"),
	             "書庫が壊れています。\n読み出せたのは {count} 個のファイルだけです。");
	EXPECT_STREQ(llm.Text(LLM_LISTING_TOO_LARGE, "none"),
	             "書庫のファイルが多すぎるため、一覧できません。\n{reason}");
	// An unknown name gives back the caller's fallback, which is why the tests pass a word that no
	// expected text equals.
	EXPECT_STREQ(llm.Text("NoSuchText", "none"), "none");
}

TEST(LanguageTable, EnglishComesFromTheBuiltLanguageFile)
{
	TVArchiverLLM llm;
	ASSERT_TRUE(llm.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_ENGLISH));
	EXPECT_STREQ(llm.Msg(0), "Vintoro Archiver");
	EXPECT_STREQ(llm.Msg(7), "New Archive");
	EXPECT_STREQ(llm.Msg(11), "* Vintoro Archiver *");
	EXPECT_EQ(std::string(llm.Msg(12)), std::string(gCrightPrfx) + "KORVEL");
	EXPECT_STREQ(
	    llm.Text(LLM_LISTING_DAMAGED, "none"),
	    "The archive is damaged.\nEntries that could be read: {count}; the list ends with them.");
	EXPECT_STREQ(llm.Text(LLM_LISTING_TOO_LARGE, "none"),
	             "The archive holds too many entries to list.\n{reason}");
}

// The overwrite question's texts in both tables; its buttons begin with the letter that
// chooses them, but for Cancel, which Escape chooses.
TEST(LanguageTable, TheOverwriteQuestionHasItsTextsInBothLanguages)
{
	struct Row {
		const char* name;
		const char* japanese;
		const char* english;
	} rows[] = {
	    {LLM_OVERWRITE_TITLE, "上書きの確認", "Replace a file?"},
	    {LLM_OVERWRITE_EXISTS, "「{name}」は解凍先にすでにあります。",
	     "\"{name}\" is already in the destination folder."},
	    {LLM_OVERWRITE_ENTRY, "書庫のファイル：　{size} バイト　　{time}",
	     "In the archive:  {size} bytes,  {time}"},
	    {LLM_OVERWRITE_FILE, "今あるファイル：　{size} バイト　　{time}",
	     "In the folder:  {size} bytes,  {time}"},
	    {LLM_OVERWRITE_ASK, "置き換えますか？", "Replace it?"},
	    {LLM_OVERWRITE_UNKNOWN, "不明", "unknown"},
	    {LLM_OVERWRITE_REPLACE, "R・置き換え", "R - Replace"},
	    {LLM_OVERWRITE_REPLACE_ALL, "A・すべて置き換え", "A - Replace all"},
	    {LLM_OVERWRITE_KEEP_BOTH, "B・両方残す", "B - Keep both"},
	    {LLM_OVERWRITE_SKIP, "S・スキップ", "S - Skip"},
	    {LLM_OVERWRITE_SKIP_ALL, "N・すべてスキップ", "N - Skip all"},
	    {LLM_OVERWRITE_CANCEL, "キャンセル", "Cancel"},
	};
	// Both objects are loaded before either is read, so the loop also shows that loading one
	// language leaves the other object's texts alone.
	TVArchiverLLM japanese, english;
	ASSERT_TRUE(japanese.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_JAPANESE));
	ASSERT_TRUE(english.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_ENGLISH));
	// The row name is added to each failure, since both checks sit on the same lines for the whole
	// table.
	for (const Row& row : rows) {
		EXPECT_STREQ(japanese.Text(row.name, "none"), row.japanese) << row.name;
		EXPECT_STREQ(english.Text(row.name, "none"), row.english) << row.name;
	}
}

TEST(LanguageTable, ThePasswordDialogAndTheEntryMenuHaveTheirTextsInBothLanguages)
{
	// Several names share one text, such as the two OK and the two Cancel buttons. Each name still
	// has its own row, because each is looked up by itself.
	struct Row {
		const char* name;
		const char* japanese;
		const char* english;
	} rows[] = {
	    {LLM_PASSWORD_TITLE, "パスワード", "Password"},
	    {LLM_PASSWORD_ASK, "パスワードを入力して下さい。", "Enter the password."},
	    {LLM_PASSWORD_WRONG, "パスワードが違います。もう一度入力して下さい。",
	     "The password was wrong. Enter it again."},
	    {LLM_PASSWORD_ASK_NEW, "新しいパスワードを2回入力して下さい。",
	     "Enter the new password twice."},
	    {LLM_PASSWORD_MISMATCH, "2つのパスワードが一致しません。もう一度入力して下さい。",
	     "The two passwords differ. Enter them again."},
	    {LLM_PASSWORD_NAME, "「{name}」", "\"{name}\""},
	    {LLM_PASSWORD_FIELD, "パスワード：", "Password:"},
	    {LLM_PASSWORD_AGAIN, "もう一度：", "Again:"},
	    {LLM_PASSWORD_OK, "OK", "OK"},
	    {LLM_PASSWORD_CANCEL, "キャンセル", "Cancel"},
	    {LLM_MENU_OPEN, "開く", "Open"},
	    {LLM_MENU_TEST, "書庫をテスト", "Test archive"},
	    {LLM_MENU_SELECT_PATTERN, "パターンで選択 ...", "Select by pattern..."},
	    {LLM_MENU_SORT, "並べ替え", "Sort by"},
	    {LLM_SORT_ARCHIVE_ORDER, "書庫の順", "Archive order"},
	    {LLM_SORT_NAME, "ファイル名", "Name"},
	    {LLM_SORT_SIZE, "サイズ", "Size"},
	    {LLM_SORT_DATE, "更新日時", "Date"},
	    {LLM_SORT_METHOD, "圧縮形式", "Method"},
	    {LLM_SORT_PATH, "パス", "Path"},
	    {LLM_SORT_ASCENDING, "昇順", "Ascending"},
	    {LLM_SORT_DESCENDING, "降順", "Descending"},
	    {LLM_MENU_DELETE, "書庫から削除", "Delete from archive"},
	    {LLM_MENU_NAMES, "ファイル名の文字コード", "Names encoding"},
	    {LLM_PATTERN_TITLE, "パターンで選択", "Select by pattern"},
	    {LLM_PATTERN_ASK, "パスが合うファイルを選択します（*.txt、docs/** など）。",
	     "Selects the entries whose path matches (*.txt, docs/**, ...)."},
	    {LLM_PATTERN_FIELD, "パターン：", "Pattern:"},
	    {LLM_PATTERN_OK, "OK", "OK"},
	    {LLM_PATTERN_CANCEL, "キャンセル", "Cancel"},
	};
	TVArchiverLLM japanese, english;
	ASSERT_TRUE(japanese.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_JAPANESE));
	ASSERT_TRUE(english.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_ENGLISH));
	// A name absent from a table would come back as "none" and fail, so a text added to only one
	// language is caught here.
	for (const Row& row : rows) {
		EXPECT_STREQ(japanese.Text(row.name, "none"), row.japanese) << row.name;
		EXPECT_STREQ(english.Text(row.name, "none"), row.english) << row.name;
	}
}

TEST(LanguageTable, OpeningEntriesHasItsTextsInBothLanguages)
{
	// Fields such as {name}, {count} and {first} are expected unfilled: Text() returns the stored
	// pattern, and the same fields must stand in both languages even where their order differs.
	struct Row {
		const char* name;
		const char* japanese;
		const char* english;
	} rows[] = {
	    {LLM_OPEN_CHANGED, "「{name}」が変更されました。書庫を更新しますか？",
	     "\"{name}\" was changed. Update the archive?"},
	    {LLM_OPEN_UPDATE, "U・更新する", "U - Update"},
	    {LLM_OPEN_KEEP, "更新しない", "Don't update"},
	    {LLM_OPEN_TOO_MANY, "一度に開けるのは {count} 個までです。",
	     "At most {count} entries can be opened at once."},
	    {LLM_OPEN_NO_APP, "「{name}」を開くアプリケーションが決まっていません。",
	     "No application is set to open \"{name}\"."},
	    {LLM_OPEN_FAILED, "「{name}」を開けませんでした。", "\"{name}\" could not be opened."},
	    {LLM_FOLDER_UNREADABLE, "フォルダ「{name}」を読めませんでした。",
	     "The folder “{name}” could not be read."},
	    {LLM_FOLDER_PARTLY_UNREADABLE,
	     "「{name}」の中の {count} "
	     "個のフォルダを読めませんでした。その中のファイルは追加されていません。\n最初のもの：{"
	     "first}",
	     "{count} folders inside “{name}” could not be read; the files in them were not "
	     "added.\nThe first: {first}"},
	    {LLM_FOLDER_LEFT_OUT,
	     "「{name}」の中の {count} "
	     "個のファイルは追加されていません。名前が長すぎるか、書庫に入らない種類（デバイスなど）で"
	     "す。",
	     "{count} files inside “{name}” were not added: their names are too long, or they are "
	     "devices, FIFOs or sockets, which archives do not hold."},
	    {LLM_SAVE_ALL_DELETED,
	     "全てのファイルが削除されているため、書庫は保存されませんでした。元の書庫はそのままです。",
	     "Every entry is deleted, so the archive was not saved; it is as it was."},
	};
	TVArchiverLLM japanese, english;
	ASSERT_TRUE(japanese.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_JAPANESE));
	ASSERT_TRUE(english.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_ENGLISH));
	for (const Row& row : rows) {
		EXPECT_STREQ(japanese.Text(row.name, "none"), row.japanese) << row.name;
		EXPECT_STREQ(english.Text(row.name, "none"), row.english) << row.name;
	}
}

TEST(LanguageTable, EmptyFolderReadsTheBuiltInTableWithoutTryingAFile)
{
	TVArchiverLLM llm;
	// With no folder the language asked for has no effect: the Japanese table is read, and that
	// counts as success, unlike a named file that is missing.
	EXPECT_TRUE(llm.Load("", LLM_FNAMES, LANG_ENGLISH));
	EXPECT_STREQ(llm.Msg(0), "ヴィントロアーカイバ");
}

TEST(LanguageTable, UnknownLanguageReadsTheBuiltInTable)
{
	// Values on both sides of the known languages. Load() succeeds with the Japanese table, so an
	// odd language number is not reported as a failure.
	for (int language : {2, 31, 32, -1, 1000}) {
		TVArchiverLLM llm;
		EXPECT_TRUE(llm.Load(kBinFolder.c_str(), LLM_FNAMES, TLang(language))) << language;
		EXPECT_STREQ(llm.Msg(7), "新規書庫") << language;
	}
}

TEST(LanguageTable, MissingFileFallsBackToTheBuiltInTable)
{
	TempFolder folder;
	TVArchiverLLM llm;
	std::string path = folder.Path() + "/";
	// This form of Load() takes one file name instead of a list and a language. False tells that
	// the file was not used; the object is still usable, with both stored and composed texts from
	// the built-in table.
	EXPECT_FALSE(llm.Load(path.c_str(), "VArchiver_Eng.llm"));
	EXPECT_STREQ(llm.Msg(0), "ヴィントロアーカイバ");
	EXPECT_STREQ(llm.Msg(11), "★ ヴィントロアーカイバ ★");
}

TEST(LanguageTable, FileWithoutTheTableOrDamagedFallsBack)
{
	TempFolder folder;
	// A valid message with "_zLM" at the top level but no "_LLM" message around it, so it
	// unflattens well and must be refused for its contents.
	BMessage other;
	other.AddString("_zLM", "not a table");
	// The garbage gets its length spelled out: 2 escaped bytes + 7 letters = 9. The cut case is a
	// well-formed language file of which only the first 20 bytes are kept.
	const std::vector<std::pair<const char*, std::string>> cases = {
	    {"other field", flattened(other)},
	    {"garbage", std::string("\x01\x02garbage", 9)},
	    {"empty", ""},
	    {"cut", language_file({"Cut", "Off"}).substr(0, 20)}};
	for (const auto& [name, contents] : cases) {
		// The same file name is written again for each case, while the table object is new, so no
		// texts can carry over from the case before.
		folder.Write("x.llm", contents);
		TVArchiverLLM llm;
		std::string path = folder.Path() + "/";
		EXPECT_FALSE(llm.Load(path.c_str(), "x.llm")) << name;
		// Text 7 exists only in the built-in table here, so it shows that the fallback was loaded
		// whole after the failure.
		EXPECT_STREQ(llm.Msg(7), "新規書庫") << name;
	}
}

TEST(LanguageTable, ShortTableLeavesTheRestEmpty)
{
	TempFolder folder;
	folder.Write("five.llm", language_file({"A", "B", "C", "D", "E"}));
	TVArchiverLLM llm;
	std::string path = folder.Path() + "/";
	// A table with fewer texts than usual is accepted, so this is success and not a fallback.
	ASSERT_TRUE(llm.Load(path.c_str(), "five.llm"));
	EXPECT_STREQ(llm.Msg(4), "E");
	// The missing texts are empty; they are not filled in from the Japanese table.
	for (int n = 5; n <= 9; n++)
		EXPECT_STREQ(llm.Msg(n), "") << n;
	// Text 8 is missing, so the composition leaves only its spaces: "" + " " + "A" + " " + "".
	EXPECT_STREQ(llm.Msg(11), " A ");
}

TEST(LanguageTable, LongComposedTextsAreCutAtACharacterBoundary)
{
	TempFolder folder;
	// Three-byte characters: a cut at 127 bytes would fall inside one for
	// some offsets; try several so that every position is met.
	for (int pad = 0; pad < 3; pad++) {
		// The pad shifts where the three-byte characters start. With 60 of them the name has 180
		// to 182 bytes, well over what a composed text keeps.
		std::string name(pad, 'x');
		for (int i = 0; i < 60; i++)
			name += "書";
		// The long name stands at both 0 and 1, so that texts 11 and 12 are both cut. The mark at
		// 8 adds 4 bytes, with its space, in front of the title.
		folder.Write("long.llm", language_file({name, name, "", "", "", "", "", "", "★", ""}));
		TVArchiverLLM llm;
		std::string path = folder.Path() + "/";
		ASSERT_TRUE(llm.Load(path.c_str(), "long.llm"));
		std::string title = llm.Msg(11), notice = llm.Msg(12);
		// At most 127 bytes fit beside the terminating null. With pad 0 the title takes 4 + 41 * 3
		// = 127 bytes; with pad 1, 4 + 1 + 40 * 3 = 125; with pad 2, 4 + 2 + 40 * 3 = 126.
		EXPECT_LT(title.size(), 128u);
		// Guards against cutting far more than the one character that does not fit.
		EXPECT_GT(title.size(), 120u);
		EXPECT_TRUE(valid_utf8(title)) << pad;
		// The start must survive the cut: x follows the mark when there is padding, 書 when there
		// is none.
		EXPECT_EQ(title.rfind("★ x", 0) == 0 || title.rfind("★ 書", 0) == 0, true);
		EXPECT_LT(notice.size(), 128u);
		EXPECT_TRUE(valid_utf8(notice)) << pad;
	}
}

TEST(LanguageTable, CopyCutKeepsWholeCharacters)
{
	// Room for 7 bytes and the null. In the first case the second 書 would end at byte 8 and leave
	// no place for the null, so the copy stops at 5 bytes.
	char out[8];
	copy_utf8_cut(out, sizeof(out), "ab書書"); // 2 + 3 + 3 bytes: the second 書 cannot fit
	EXPECT_STREQ(out, "ab書");
	// Seven bytes fill the buffer exactly and must not be cut.
	copy_utf8_cut(out, sizeof(out), "abcdefg");
	EXPECT_STREQ(out, "abcdefg");
	// One byte more than fits: only the last letter is dropped.
	copy_utf8_cut(out, sizeof(out), "abcdefgh");
	EXPECT_STREQ(out, "abcdefg");
	// A buffer of one byte has room for the null alone, so the result is empty but still
	// terminated.
	copy_utf8_cut(out, 1, "書");
	EXPECT_STREQ(out, "");
}

// Every reason a failure alert can give has a text in both tables, with the same fields to
// fill in.
TEST(LanguageTable, EveryFailureReasonHasItsTextInBothLanguages)
{
	// The names are written out as strings, so a renamed text in a table fails here rather than
	// following a constant.
	const struct {
		const char* name;
		const char* fields; // the fields the text holds, in order
	} kReasons[] = {
	    {"ListingFailed", ""},
	    {"ListingDamagedAt", "{entry}"},
	    {"ReasonCanceled", ""},
	    {"ReasonPasswordNeeded", ""},
	    {"ReasonPasswordWrong", ""},
	    {"ReasonEncryptionUnsupported", ""},
	    {"ReasonDamagedAt", "{entry}"},
	    {"ReasonDamaged", ""},
	    {"ReasonBomb", ""},
	    {"ReasonNoPermission", "{folder}"},
	    {"ReasonDiskFull", "{written}{notwritten}"},
	    {"ReasonDiskFullHost", ""},
	    {"ReasonReadOnlyDevice", "{folder}"},
	    {"ReasonReaderCrashed", ""},
	    {"ReasonReaderStalled", ""},
	    {"ReasonExists", "{entry}"},
	    {"ReasonTooLarge", ""},
	    {"ReasonNameTooLong", ""},
	    {"ReasonNotFound", ""},
	    {"ReasonIOError", ""},
	    {"ReasonNoMemory", ""},
	};
	// Joins the fields of a text in the order they occur, braces included: a text with {written}
	// and later {notwritten} gives "{written}{notwritten}". A text with the fields swapped
	// therefore fails, as does one with a field too many.
	auto fields_of = [](const std::string& text) {
		std::string fields;
		for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1))
			fields += text.substr(at, text.find('}', at) - at + 1);
		return fields;
	};
	for (TLang language : {LANG_JAPANESE, LANG_ENGLISH}) {
		TVArchiverLLM llm;
		ASSERT_TRUE(llm.Load(kBinFolder.c_str(), LLM_FNAMES, language));
		for (const auto& reason : kReasons) {
			// The fallback is empty here, so a missing name and an empty text are caught by the
			// same check.
			std::string text = llm.Text(reason.name, "");
			EXPECT_FALSE(text.empty()) << reason.name << " in " << int(language);
			EXPECT_TRUE(valid_utf8(text)) << reason.name;
			EXPECT_EQ(fields_of(text), reason.fields) << reason.name << " in " << int(language);
		}
	}
}

TEST(LanguageTable, TheArchiveTestHasItsTextsInBothLanguages)
{
	// The count texts keep {count} unfilled in both languages, and the longer messages are whole
	// sentences, so a changed wording in a language file has to be repeated here.
	struct Row {
		const char* name;
		const char* japanese;
		const char* english;
	} rows[] = {
	    {LLM_TEST_PROGRESS, "書庫をテストしています…", "Testing the archive ..."},
	    {LLM_TEST_CANCELED, "書庫のテストを中止しました。", "Testing the archive was stopped."},
	    {LLM_TEST_NO_ERRORS, "エラーはありません。", "No errors."},
	    {LLM_TEST_TESTED, "{count} 個のファイルをテストしました。", "{count} entries were tested."},
	    {LLM_TEST_DAMAGED, "{count} 個のファイルが壊れています：", "{count} entries are damaged:"},
	    {LLM_TEST_MORE, "ほか {count} 個", "and {count} more"},
	    {LLM_TEST_ARCHIVE_ITSELF, "（書庫そのもの）", "(the archive itself)"},
	    {LLM_TEST_INCOMPLETE, "書庫が壊れているため、最後までテストできませんでした。", "The archive is damaged; it could not be tested to its end."},
	    {LLM_TEST_UNSUPPORTED, "この形式の書庫はテストできません。", "Archives of this format cannot be tested."},
	    {LLM_TEST_FAILED, "書庫をテストできませんでした。", "The archive could not be tested."},
	    {LLM_TEST_NO_ARCHIVE, "テストする書庫がありません。", "There is no archive to test."},
	};
	TVArchiverLLM japanese, english;
	ASSERT_TRUE(japanese.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_JAPANESE));
	ASSERT_TRUE(english.Load(kBinFolder.c_str(), LLM_FNAMES, LANG_ENGLISH));
	// Every name is checked in both languages even after a failure, since EXPECT does not end the
	// loop.
	for (const Row& row : rows) {
		EXPECT_STREQ(japanese.Text(row.name, "none"), row.japanese) << row.name;
		EXPECT_STREQ(english.Text(row.name, "none"), row.english) << row.name;
	}
}
