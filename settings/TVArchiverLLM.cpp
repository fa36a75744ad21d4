/*
 * Adds two composed texts, an alert title and a rights notice, to the base class's messages.
 * GenerateRelativeMsg() builds them into fixed buffers and Msg() returns pointers to these, so
 * both are empty until it has run.
 */
#include "TVArchiverLLM.h"

#include <cstring>
#include <string>

#include <Utf8.h>

#include "AppIdentity.h"

const char* LLM_FNAMES[32] = {"", "VArchiver_Eng.llm"};

// Copies at most size - 1 bytes and ends them with a zero. With size 5 and two three-byte
// characters, the limit of 4 falls inside the second, so 3 bytes are copied.
void copy_utf8_cut(char* dst, size_t size, const char* src)
{
	if (size == 0)
		return;
	size_t length = std::strlen(src);
	if (length >= size) {
		// Back to the start of the cut character.
		length = BPrivate::utf8_char_start(src, length, size - 1);
	}
	std::memcpy(dst, src, length);
	dst[length] = '\0';
}

TVArchiverLLM::TVArchiverLLM() : TitleText{'\0'}, NoticeText{'\0'} {}

bool TVArchiverLLM::GenerateRelativeMsg()
{
	korvel::TLLM::GenerateRelativeMsg();
	std::string title = Msg(LLM_STAR);
	title += ' ';
	title += Msg(LLM_APP_NAME);
	title += ' ';
	title += Msg(LLM_STAR);
	copy_utf8_cut(TitleText, sizeof(TitleText), title.c_str());
	std::string notice = gCrightPrfx;
	notice += Msg(LLM_MAKER_NAME);
	copy_utf8_cut(NoticeText, sizeof(NoticeText), notice.c_str());
	return true;
}

const char* TVArchiverLLM::Msg(int n)
{
	if (n <= 9)
		return korvel::TLLM::Msg(n);
	if (n == LLM_ALERT_TITLE)
		return TitleText;
	if (n == LLM_NOTICE)
		return NoticeText;
	return EmptyText;
}

// An empty entry counts as missing and gives the fallback.
const char* TVArchiverLLM::Text(const char* name, const char* fallback)
{
	const char* text = NULL;
	if (Table.FindString(name, &text) != B_OK || text == NULL || text[0] == '\0')
		return fallback;
	return text;
}

void TVArchiverLLM::DBLLMEXP() {}
