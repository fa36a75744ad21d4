// Testing an archive: every entry decoded, nothing written.
#include "TVArchiverView.h"

#include <Alert.h>
#include <Window.h>

#include <string.h>

#include <algorithm>

#include "AlertUtils.h"
#include "Globals.h"
#include "TNorpaArchiver.h"
#include "TProgressWindow.h"
#include "TVArchiverViewSupport.h"

namespace
{
// Damaged entries named in the report; the rest are counted.
const size_t kNamedDamage = 20;
// What no archiver writes into the count: the archiver did not take the call at all.
const uint64 kUntouched = UINT64_MAX;

std::string text(const char* name, const char* fallback)
{
	return gLLM.Text(name, fallback);
}

std::string with_count(std::string pattern, uint64 count)
{
	size_t at = pattern.find("{count}");
	if (at != std::string::npos)
		pattern.replace(at, strlen("{count}"), std::to_string(count));
	return pattern;
}

// The report: the damaged entries (or none), whether it reached the end, how many it tested.
std::string test_report_text(const norpa_test_result& result)
{
	std::string said;
	if (result.damagedCount == 0 && result.complete)
		said = text(LLM_TEST_NO_ERRORS, "エラーはありません。");
	else if (result.damagedCount > 0) {
		said = with_count(text(LLM_TEST_DAMAGED, "{count} 個のファイルが壊れています："),
		                  result.damagedCount);
		size_t named = std::min(result.damaged.size(), kNamedDamage);
		for (size_t i = 0; i < named; i++) {
			const std::string& entry = result.damaged[i].entry;
			said +=
			    "\n" + (entry.empty() ? text(LLM_TEST_ARCHIVE_ITSELF, "（書庫そのもの）") : entry);
		}
		if (result.damagedCount > named)
			said += "\n" +
			        with_count(text(LLM_TEST_MORE, "ほか {count} 個"), result.damagedCount - named);
	}
	if (!result.complete)
		said += std::string(said.empty() ? "" : "\n") +
		        text(LLM_TEST_INCOMPLETE, "書庫が壊れているため、最後までテストできませんでした。");
	said += "\n" + with_count(text(LLM_TEST_TESTED, "{count} 個のファイルをテストしました。"),
	                          result.entriesTested);
	return said;
}

} // namespace

void TVArchiverView::TestArchive()
{
	if (CurArchiver == NULL || CurArchiver == InternalArchiver ||
	    view_support::is_empty_ref(CurArcRef)) {
		view_support::show_warning(
		    AlertTitle(), text(LLM_TEST_NO_ARCHIVE, "テストする書庫がありません。").c_str());
		return;
	}
	norpa_test_result result;
	result.damagedCount = kUntouched;
	status_t status;
	{
		TProgressSession progress(Window(), CurArchiver, PROGRESS_TESTING);
		view_support::PasswordScope password(Passwords.get(), &progress);
		status = CurArchiver->Perform(NORPA_PERFORM_TEST, &result);
		// Stopped by the user: in the password dialog nothing more is said, in the progress
		// window that window says it.
		if (password.Canceled()) {
			progress.EndAnswered();
			return;
		}
		if (status == B_CANCELED || progress.IsCanceled()) {
			progress.End(B_CANCELED);
			return;
		}
		progress.End(status);
	}
	if (status != B_OK && result.damagedCount == kUntouched) {
		view_support::show_warning(
		    AlertTitle(), text(LLM_TEST_UNSUPPORTED, "この形式の書庫はテストできません。").c_str());
		return;
	}
	if (status != B_OK) {
		ShowFailureAlert(text(LLM_TEST_FAILED, "書庫をテストできませんでした。").c_str(),
		                 FailureReason(CurArchiver, status, ""));
		return;
	}
	bool sound = result.damagedCount == 0 && result.complete;
	korvel::show_alert(AlertTitle().c_str(), test_report_text(result).c_str(), "R・了解", NULL,
	                   NULL, -1, sound ? B_INFO_ALERT : B_WARNING_ALERT);
}
