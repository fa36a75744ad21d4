// Why an extraction, a save or a listing failed, in the program's language: the
// archiver's reason code first, then its own text, then the host's status.
#include "TVArchiverView.h"

#include <cstring>
#include <string>

#include <Errors.h>

#include "Globals.h"
#include "TNorpaArchiver.h"
#include "TVArchiverLLM.h"
#include "TVArchiverViewSupport.h"

namespace
{

// A message is looked up in gLLM by name, with the fallback passed along. Words in braces are
// tokens that say() fills in.
struct NamedText {
	const char* name;
	const char* fallback; // the built-in table's text
};

const NamedText kCanceled = {"ReasonCanceled", "作業は取り消されました。"};
const NamedText kPasswordNeeded = {"ReasonPasswordNeeded",
                                   "この書庫を開くにはパスワードが必要です。"};
const NamedText kPasswordWrong = {"ReasonPasswordWrong", "パスワードが違います。"};
const NamedText kEncryptionUnsupported = {"ReasonEncryptionUnsupported",
                                          "この書庫の暗号化方式には対応していません。"};
const NamedText kDamagedAt = {"ReasonDamagedAt",
                              "書庫が壊れています（壊れているファイル：{entry}）。"};
const NamedText kDamaged = {"ReasonDamaged", "書庫が壊れています。"};
const NamedText kBomb = {"ReasonBomb", "展開すると許される比率を超えて大きくなるため、止めました"
                                       "（圧縮爆弾の疑いがあります）。"};
const NamedText kNoPermission = {"ReasonNoPermission",
                                 "フォルダ「{folder}」に書き込む権限がありません。"};
// Needs real counts from the archiver. FailureReason swaps in kDiskFullHost when there are none to
// give.
const NamedText kDiskFull = {"ReasonDiskFull", "ディスクがいっぱいです。書き出せた項目は {written} "
                                               "個、書き出せなかった項目は {notwritten} 個です。"};
const NamedText kDiskFullHost = {"ReasonDiskFullHost", "ディスクがいっぱいです。"};
const NamedText kReadOnlyDevice = {"ReasonReadOnlyDevice",
                                   "フォルダ「{folder}」は読み出し専用の場所にあります。"};
const NamedText kReaderCrashed = {"ReasonReaderCrashed", "書庫を読むプロセスが異常終了しました。"};
const NamedText kReaderStalled = {"ReasonReaderStalled",
                                  "書庫を読むプロセスが応答しなくなったため、終了させました。"};
const NamedText kExists = {"ReasonExists", "既にあるファイル「{entry}」は、そのままにしました。"};
const NamedText kTooLarge = {"ReasonTooLarge", "書庫が大きすぎて扱えません。"};
const NamedText kNameTooLong = {"ReasonNameTooLong", "ファイル名が長すぎます。"};
const NamedText kNotFound = {"ReasonNotFound", "ファイルかフォルダが見つかりません。"};
const NamedText kIOError = {"ReasonIOError", "読み書きの途中でエラーが起きました。"};
const NamedText kNoMemory = {"ReasonNoMemory", "メモリが足りません。"};

// The most lines of an archiver's own text that go into an alert.
const int kOwnTextLines = 8;

// The search goes on behind the inserted value, so a value that contains the token itself is not
// expanded again and the loop ends. With a 7-character token found at 3 and a 5-character value,
// the next search starts at 8. The token must not be empty.
void replace_all(std::string* text, const char* token, const std::string& value)
{
	size_t length = strlen(token);
	for (size_t at = text->find(token); at != std::string::npos;
	     at = text->find(token, at + value.size()))
		text->replace(at, length, value);
}

// What the tokens stand for. The defaults serve when the archiver gives no failure record: an
// empty entry and zero counts.
struct Fill {
	std::string entry;
	std::string folder;
	uint64 written = 0;
	uint64 notWritten = 0;
};

std::string say(const NamedText& named, const Fill& fill)
{
	// Every token is tried on every text; one that does not occur leaves the text as it is, so a
	// translation may drop a token.
	std::string text = gLLM.Text(named.name, named.fallback);
	replace_all(&text, "{entry}", fill.entry);
	replace_all(&text, "{folder}", fill.folder);
	replace_all(&text, "{written}", std::to_string(fill.written));
	replace_all(&text, "{notwritten}", std::to_string(fill.notWritten));
	return text;
}

// NULL means the code has no text here, and FailureReason goes on to the archiver's own words.
// hasEntry picks the wording that names a file.
const NamedText* text_for_reason(int32 reason, bool hasEntry)
{
	switch (reason) {
	case NORPA_REASON_CANCELED:
		return &kCanceled;
	case NORPA_REASON_PASSWORD_NEEDED:
		return &kPasswordNeeded;
	case NORPA_REASON_PASSWORD_WRONG:
		return &kPasswordWrong;
	case NORPA_REASON_ENCRYPTION_UNSUPPORTED:
		return &kEncryptionUnsupported;
	case NORPA_REASON_DAMAGED:
		return hasEntry ? &kDamagedAt : &kDamaged;
	case NORPA_REASON_BOMB:
		return &kBomb;
	case NORPA_REASON_NO_PERMISSION:
		return &kNoPermission;
	case NORPA_REASON_DISK_FULL:
		return &kDiskFull;
	case NORPA_REASON_READER_CRASHED:
		return &kReaderCrashed;
	case NORPA_REASON_READER_STALLED:
		return &kReaderStalled;
	case NORPA_REASON_EXISTS:
		// The text is about one named file, so without a name there is nothing to say.
		return hasEntry ? &kExists : NULL;
	case NORPA_REASON_TOO_LARGE:
		return &kTooLarge;
	default:
		return NULL;
	}
}

// The host's own steps say why by their status.
const NamedText* text_for_status(status_t status)
{
	switch (status) {
	case B_PERMISSION_DENIED:
	case B_NOT_ALLOWED:
		// This text and the read-only one name the folder, so the caller's folder has to be in the
		// Fill even when no archiver is involved.
		return &kNoPermission;
	case B_READ_ONLY_DEVICE:
		return &kReadOnlyDevice;
	case B_DEVICE_FULL:
		return &kDiskFullHost;
	case B_NAME_TOO_LONG:
		return &kNameTooLong;
	case B_ENTRY_NOT_FOUND:
	case B_FILE_NOT_FOUND:
		return &kNotFound;
	case B_IO_ERROR:
		return &kIOError;
	case B_NO_MEMORY:
		return &kNoMemory;
	case B_CANCELED:
		return &kCanceled;
	default:
		return NULL;
	}
}

} // namespace

// Tries three sources in turn and returns the first that yields a text: the reason code, the
// archiver's own words, the status. An empty string means that none did. Pass counts as false when
// the numbers of written entries would mean nothing to the user.
std::string TVArchiverView::FailureReason(TNorpaArchiver* archiver, status_t status,
                                          const std::string& folder, bool counts)
{
	Fill fill;
	fill.folder = folder;
	// "/boot/home/out/" becomes "/boot/home/out", while the root "/" keeps its only slash.
	while (fill.folder.size() > 1 && fill.folder.back() == '/')
		fill.folder.pop_back();
	if (archiver != NULL) {
		norpa_failure failure;
		if (archiver->Perform(NORPA_PERFORM_FAILURE, &failure) == B_OK) {
			// The entry is a fixed array; ending it here bounds the string copy on the next line.
			failure.entry[sizeof(failure.entry) - 1] = '\0';
			fill.entry = failure.entry;
			fill.written = failure.entriesWritten;
			fill.notWritten = failure.entriesNotWritten;
			const NamedText* named = text_for_reason(failure.reason, !fill.entry.empty());
			// Written 3 and not written 2 keep the text with counts. When both are 0, or the
			// caller wants no counts, the plain disk-full text is used.
			if (failure.reason == NORPA_REASON_DISK_FULL &&
			    (!counts || fill.written + fill.notWritten == 0))
				named = &kDiskFullHost;
			if (named != NULL)
				return say(*named, fill);
		}
		const char* own = NULL;
		if (archiver->Perform(NORPA_PERFORM_ERROR_TEXT, &own) == B_OK && own != NULL) {
			std::string text = own;
			// Trimmed before the lines are counted, so a closing newline does not pass for another
			// line.
			while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
				text.pop_back();
			// An add-on may say something of every entry; the first lines say enough.
			int lines = 0;
			for (size_t at = 0; at < text.size(); at++) {
				// Eight lines hold seven newlines and stay whole. With a ninth line the eighth
				// newline is reached, and the text is cut there with an ellipsis on a line of its
				// own.
				if (text[at] == '\n' && ++lines == kOwnTextLines) {
					text = text.substr(0, at) + "\n…";
					break;
				}
			}
			// Text of nothing but spaces and newlines is empty by now, and the status gets its
			// turn.
			if (!text.empty())
				return text;
		}
	}
	const NamedText* named = text_for_status(status);
	return named != NULL ? say(*named, fill) : std::string();
}

// An empty reason, as FailureReason returns for an unlisted status, leaves the first line alone
// with no blank line under it.
void TVArchiverView::ShowFailureAlert(const char* firstLine, const std::string& reason)
{
	std::string text = firstLine;
	if (!reason.empty())
		text += "\n" + reason;
	view_support::show_warning(AlertTitle(), text.c_str());
}
