// The program's language table: the framework's table plus the alert heading
// (11) and the rights notice (12) composed from it.
#ifndef T_VARCHIVER_LLM_H
#define T_VARCHIVER_LLM_H

#include <TLLM.h>

// Indexed by TLang; the empty name means the built-in table.
extern const char* LLM_FNAMES[32];

// Named texts: what a damaged archive's listing tells ({count}: the entries
// read), and a listing refused as too large ({reason}: the add-on's text).
#define LLM_LISTING_DAMAGED "ListingDamaged"
#define LLM_LISTING_TOO_LARGE "ListingTooLarge"
// Where a damaged archive's listing ends ({entry}).
#define LLM_LISTING_DAMAGED_AT "ListingDamagedAt"
// The first line of a listing that failed for a reason the archiver names.
#define LLM_LISTING_FAILED "ListingFailed"

// The question before an extraction writes over a file: its title, its lines ({name}, {size},
// {time} filled in) and its buttons.
#define LLM_OVERWRITE_TITLE "OverwriteTitle"
#define LLM_OVERWRITE_EXISTS "OverwriteExists"
#define LLM_OVERWRITE_ENTRY "OverwriteEntry"
#define LLM_OVERWRITE_FILE "OverwriteFile"
#define LLM_OVERWRITE_ASK "OverwriteAsk"
#define LLM_OVERWRITE_UNKNOWN "OverwriteUnknown"
#define LLM_OVERWRITE_REPLACE "OverwriteReplace"
#define LLM_OVERWRITE_REPLACE_ALL "OverwriteReplaceAll"
#define LLM_OVERWRITE_KEEP_BOTH "OverwriteKeepBoth"
#define LLM_OVERWRITE_SKIP "OverwriteSkip"
#define LLM_OVERWRITE_SKIP_ALL "OverwriteSkipAll"
#define LLM_OVERWRITE_CANCEL "OverwriteCancel"

// The password dialog: its title, what it asks, the name it asks for ({name}), its fields and
// buttons.
#define LLM_PASSWORD_TITLE "PasswordTitle"
#define LLM_PASSWORD_ASK "PasswordAsk"
#define LLM_PASSWORD_WRONG "PasswordWrongAgain"
#define LLM_PASSWORD_ASK_NEW "PasswordAskNew"
#define LLM_PASSWORD_MISMATCH "PasswordMismatch"
#define LLM_PASSWORD_NAME "PasswordName"
#define LLM_PASSWORD_FIELD "PasswordField"
#define LLM_PASSWORD_AGAIN "PasswordAgain"
#define LLM_PASSWORD_OK "PasswordOK"
#define LLM_PASSWORD_CANCEL "PasswordCancel"

// The entry list's context menu and its submenus.
#define LLM_MENU_OPEN "EntryMenuOpen"
#define LLM_MENU_TEST "EntryMenuTest"
#define LLM_MENU_SELECT_PATTERN "EntryMenuSelectPattern"
#define LLM_MENU_SORT "EntryMenuSort"
#define LLM_SORT_ARCHIVE_ORDER "SortArchiveOrder"
#define LLM_SORT_NAME "SortName"
#define LLM_SORT_SIZE "SortSize"
#define LLM_SORT_DATE "SortDate"
#define LLM_SORT_METHOD "SortMethod"
#define LLM_SORT_PATH "SortPath"
#define LLM_SORT_ASCENDING "SortAscending"
#define LLM_SORT_DESCENDING "SortDescending"
#define LLM_MENU_DELETE "EntryMenuDelete"
#define LLM_MENU_NAMES "EntryMenuNames"
#define LLM_OPEN_CHANGED "OpenChanged"
#define LLM_OPEN_UPDATE "OpenUpdate"
#define LLM_OPEN_KEEP "OpenKeep"
#define LLM_OPEN_TOO_MANY "OpenTooMany"
#define LLM_OPEN_NO_APP "OpenNoApplication"
#define LLM_OPEN_FAILED "OpenFailed"

// The window that asks for a pattern to select by.
#define LLM_PATTERN_TITLE "PatternTitle"
#define LLM_PATTERN_ASK "PatternAsk"
#define LLM_PATTERN_FIELD "PatternField"
#define LLM_PATTERN_OK "PatternOK"
#define LLM_PATTERN_CANCEL "PatternCancel"

// Deleting entries and adding dropped folders.
#define LLM_FOLDER_UNREADABLE "FolderUnreadable"
#define LLM_FOLDER_PARTLY_UNREADABLE "FolderPartlyUnreadable"
#define LLM_FOLDER_LEFT_OUT "FolderLeftOut"
#define LLM_SAVE_ALL_DELETED "SaveAllDeleted"

// "Test archive": its progress and its report.
#define LLM_TEST_PROGRESS "ProgressTesting"
#define LLM_TEST_CANCELED "ProgressTestCanceled"
#define LLM_TEST_NO_ERRORS "TestNoErrors"
#define LLM_TEST_TESTED "TestTested"
#define LLM_TEST_DAMAGED "TestDamaged"
#define LLM_TEST_MORE "TestMore"
#define LLM_TEST_ARCHIVE_ITSELF "TestArchiveItself"
#define LLM_TEST_INCOMPLETE "TestIncomplete"
#define LLM_TEST_UNSUPPORTED "TestUnsupported"
#define LLM_TEST_FAILED "TestFailed"
#define LLM_TEST_NO_ARCHIVE "TestNoArchive"

enum {
	LLM_APP_NAME = 0,
	LLM_MAKER_NAME = 1,
	LLM_EMPTY_TITLE = 7,
	LLM_STAR = 8,
	LLM_ALERT_TITLE = 11,
	LLM_NOTICE = 12
};

class TVArchiverLLM : public korvel::TLLM
{
public:
	TVArchiverLLM();

	bool GenerateRelativeMsg() override;
	const char* Msg(int n) override;
	// A named text of the table (the program's own, beyond the numbered
	// messages); fallback when the loaded table has none.
	const char* Text(const char* name, const char* fallback);

	void DBLLMEXP();

	static const int kComposedSize = 128;
	char TitleText[kComposedSize];
	char NoticeText[kComposedSize];
};

// Copies as much of src as fits in size bytes with its terminating zero, never
// ending inside a UTF-8 sequence.
void copy_utf8_cut(char* dst, size_t size, const char* src);

#endif
