/*
 * Fills one table of texts from a language file or the application's resources and looks them up
 * by number. When a file fails, the built-in table takes its place, but the load still reports
 * failure so the user can be told.
 */
#include "TLLM.h"

#include <string>

#include "AlertUtils.h"
#include "FileUtils.h"
#include "TRsrcMsg.h"

namespace korvel
{

namespace
{

// Entries of a file-name table; anything beyond names no file.
const int kFileNameCount = 32;

const char* const kTableName = "_LLM";
const char* const kTextsField = "_zLM";

} // namespace

TLLM::TLLM() : EmptyText{'\0'} {}

TLLM::~TLLM() = default;

bool TLLM::GenerateRelativeMsg()
{
	return true;
}

const char* TLLM::Msg(int n)
{
	const char* text = nullptr;
	if (n < 0 || Table.FindString(kTextsField, n, &text) != B_OK || text == nullptr)
		return EmptyText;
	return text;
}

bool TLLM::Load(const char* folder, const char* fileName)
{
	TRsrcMsg source;
	if (folder != nullptr && folder[0] != '\0' && fileName != nullptr && fileName[0] != '\0') {
		BEntry entry;
		// An unresolved name still selects file mode with an empty entry, so reading fails and the
		// caller gets false instead of a silent switch to the built-in table.
		if (get_entry(fileName, &entry, BASE_DIR_GIVEN, folder))
			source.SetTo(entry);
		else
			source.SetTo(BEntry());
	}
	Table.MakeEmpty();
	bool ok = source.GetMessage(kTableName, &Table);
	if (!ok) {
		source.Unset();
		Table.MakeEmpty();
		if (!source.GetMessage(kTableName, &Table))
			Table.MakeEmpty();
	}
	GenerateRelativeMsg();
	return ok;
}

bool TLLM::Load(const char* folder, const char** fileNames, TLang language)
{
	// A language the table has no entry for falls back to the built-in one.
	const char* fileName = nullptr;
	if (fileNames != nullptr && language >= 0 && language < kFileNameCount)
		fileName = fileNames[language];
	// With no file name, Load reads the built-in table, and a failure is then reported in
	// Japanese.
	if (fileName == nullptr)
		language = LANG_JAPANESE;
	bool ok = Load(folder, fileName);
	if (ok)
		return true;
	if (language == LANG_JAPANESE) {
		show_msg("",
		         "日本語メッセージがロードできません。\n"
		         "実行ファイルが壊れている可能性があります。",
		         "ＯＫ", B_WARNING_ALERT);
	} else {
		std::string text = "Could not load the language file:\n";
		text += folder != nullptr ? folder : "";
		// Not null here, since a null name has set the language to Japanese above.
		text += fileName;
		show_msg("", text.c_str(), "OK", B_WARNING_ALERT);
	}
	return false;
}

} // namespace korvel
