// The tool's messages, in English or, when the locale is Japanese, in Japanese.
#ifndef CLI_TEXTS_H
#define CLI_TEXTS_H

#include <string>

namespace cli
{

enum TextId {
	TEXT_USAGE,
	TEXT_UNKNOWN_COMMAND,   // {arg}
	TEXT_UNKNOWN_OPTION,    // {arg}
	TEXT_MISSING_VALUE,     // {arg}
	TEXT_BAD_VALUE,         // {arg}
	TEXT_NO_ARCHIVE_GIVEN,
	TEXT_NO_SUCH_FILE,      // {arg}
	TEXT_NOT_A_FILE,        // {arg}
	TEXT_NO_ADDONS,
	TEXT_NO_READER,         // {arg}
	TEXT_LIST_FAILED,       // {arg}
	TEXT_LIST_DAMAGED,      // {arg} {count}
	TEXT_EXTRACT_FAILED,    // {arg}
	TEXT_EXTRACTED,         // {arg} {dest}
	TEXT_SKIPPED,           // {arg} {count}
	TEXT_NOTHING_MATCHED,   // {arg}
	TEXT_CANCELED,
	TEXT_DEST_FAILED,       // {arg}
	TEXT_PASSWORD_PROMPT,   // {arg}
	TEXT_PASSWORD_WRONG,
	TEXT_PASSWORD_SOURCE_FAILED, // {arg}
	TEXT_OVERWRITE_PROMPT,  // {arg}
	TEXT_EXISTS,            // {arg}
	TEXT_NO_WRITER,         // {arg} {second}: the formats there are
	TEXT_SAVE_FAILED,       // {arg}
	TEXT_SAVED,             // {arg}
	TEXT_NOT_WRITABLE,      // {arg}
	TEXT_NEW_PASSWORD_PROMPT, // {arg}
	TEXT_PASSWORD_AGAIN_PROMPT,
	TEXT_PASSWORD_MISMATCH,
	TEXT_NEEDS_INPUT,       // {arg}: the command
	TEXT_TEST_FAILED,       // {arg}
	TEXT_TEST_DAMAGED_ENTRY, // {arg} {second}: the entry and why
	TEXT_TEST_MORE_DAMAGED, // {arg} {second}: how many more
	TEXT_TEST_INCOMPLETE,   // {arg}
	TEXT_TEST_SOUND,        // {arg} {second}: entries tested
	TEXT_COLUMN_NAME,
	TEXT_COLUMN_SIZE,
	TEXT_COLUMN_TIME,
	TEXT_COLUMN_METHOD,
	TEXT_COLUMN_PATH,
	TEXT_REASON_PASSWORD_NEEDED,
	TEXT_REASON_PASSWORD_WRONG,
	TEXT_REASON_ENCRYPTION_UNSUPPORTED,
	TEXT_REASON_DAMAGED,
	TEXT_REASON_BOMB,
	TEXT_REASON_NO_PERMISSION,
	TEXT_REASON_DISK_FULL,
	TEXT_REASON_READER_CRASHED,
	TEXT_REASON_READER_STALLED,
	TEXT_REASON_TOO_LARGE,
	TEXT_COUNT
};

// Whether the messages are Japanese: LC_ALL, else LC_MESSAGES, else LANG names "ja".
bool japanese_locale();

// The text with its {name} fields filled in.
std::string text(TextId id, const std::string& arg = "", const std::string& second = "");

} // namespace cli

#endif
