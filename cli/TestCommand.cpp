// vintoro test: every entry decoded and every checksum checked in the reader; nothing written.
#include <stdio.h>

#include "ArchiveSession.h"
#include "CliTexts.h"
#include "Commands.h"
#include "Interrupt.h"
#include "PasswordSource.h"
#include "TNorpaArchiver.h"
#include "TNorpaProgress.h"

namespace cli
{

// Tests the archives in order, sharing one session, password source and progress object among
// them. A failed archive sets the exit code but does not keep the later ones from being tested.
int run_test(const Options& options, TNorpaProgress* progress)
{
	if (options.arguments.empty()) {
		fprintf(stderr, "%s\n", text(TEXT_NO_ARCHIVE_GIVEN).c_str());
		return kExitFailed;
	}
	InstalledArchivers installed;
	if (installed.List().empty()) {
		fprintf(stderr, "%s\n", text(TEXT_NO_ADDONS).c_str());
		return kExitFailed;
	}
	PasswordSource passwords(options.passwordFile, options.passwordFd);
	ArchiveSession session(installed.List(), progress, &passwords, NULL);
	int result = kExitDone;
	for (const std::string& archive : options.arguments) {
		if (progress->IsCanceled())
			break;
		if (!session.Open(archive)) {
			result = kExitFailed;
			continue;
		}
		reset_progress(progress);
		norpa_test_result report;
		// The status tells whether the test could run; damage found by a test that ran is in the
		// report, which is read only after B_OK.
		status_t status = session.Archiver()->Perform(NORPA_PERFORM_TEST, &report);
		if (status != B_OK) {
			session.SayFailure(status, text(TEXT_TEST_FAILED, archive));
			result = kExitFailed;
			// A cancel ends the whole run, while another failure only moves on to the next
			// archive.
			if (progress->IsCanceled())
				break;
			continue;
		}
		// Damage that names no entry is reported under the archive's own name.
		for (const norpa_test_damage& damage : report.damaged) {
			fprintf(stderr, "%s\n",
			        text(TEXT_TEST_DAMAGED_ENTRY, archive,
			             (damage.entry.empty() ? archive : damage.entry) +
			                 (damage.reason.empty() ? "" : ": " + damage.reason))
			            .c_str());
		}
		// The count can exceed the list: 120 counted with 100 listed prints 20 more. The test also
		// keeps the unsigned subtraction from wrapping.
		if (report.damagedCount > report.damaged.size())
			fprintf(stderr, "%s\n",
			        text(TEXT_TEST_MORE_DAMAGED, archive,
			             std::to_string(report.damagedCount - report.damaged.size()))
			            .c_str());
		if (report.damagedCount > 0 || !report.complete) {
			// The incomplete message appears only when no damage was counted, as damage already
			// explains the failure.
			if (!report.complete && report.damagedCount == 0)
				fprintf(stderr, "%s\n", text(TEXT_TEST_INCOMPLETE, archive).c_str());
			result = kExitFailed;
			continue;
		}
		if (!options.quiet)
			printf("%s\n",
			       text(TEXT_TEST_SOUND, archive, std::to_string(report.entriesTested)).c_str());
	}
	fflush(stdout);
	return result;
}

} // namespace cli
