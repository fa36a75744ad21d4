// Finding, loading and checking the archivers, and choosing one for a file.
#include "TVArchiverView.h"

#include <string.h>

#include <typeinfo>

#include <FindDirectory.h>
#include <Path.h>

#include "AlertUtils.h"
#include "AppIdentity.h"
#include "Globals.h"
#include "NorpaArchiverSet.h"
#include "TNorpaArchiver.h"
#include "TNorpaInternalRawArchiver.h"
#include "TVArchiverLLM.h"

namespace
{

// One class may serve several add-ons (one per format), so the kind is the
// class together with the formats it writes.
bool same_kind(const TNorpaArchiver* a, const TNorpaArchiver* b)
{
	if (typeid(*a) != typeid(*b))
		return false;
	int32 countA = 0, countB = 0;
	const translation_format* formatsA = a->OutputFormats(&countA);
	const translation_format* formatsB = b->OutputFormats(&countB);
	if (countA != countB || strcmp(a->TranslatorName(), b->TranslatorName()) != 0)
		return false;
	for (int32 i = 0; i < countA; i++) {
		if (formatsA[i].type != formatsB[i].type || formatsA[i].group != formatsB[i].group ||
		    strcmp(formatsA[i].MIME, formatsB[i].MIME) != 0 ||
		    strcmp(formatsA[i].name, formatsB[i].name) != 0)
			return false;
	}
	return true;
}

} // namespace

std::vector<TNorpaArchiver*>* TVArchiverView::Archivers()
{
	return &NorpaArchivers;
}

void TVArchiverView::LoadNorpaArchiver()
{
	LoadNorpaArchiver(gAppPrivacy.ExePath().c_str());

	BPath common;
	if (find_directory(B_COMMON_ADDONS_DIRECTORY, &common, false) == B_OK) {
		common.Append(norpa::kTranslatorsFolder);
		LoadNorpaArchiver(common.Path());
	}

	if (NorpaArchivers.empty())
		ShowNoArchiverAlert();

	InternalArchiver = new TNorpaInternalRawArchiver();
	NorpaArchivers.push_back(InternalArchiver);
}

void TVArchiverView::LoadNorpaArchiver(const char* folder)
{
	norpa::load_archivers(folder, &NorpaArchivers,
	                      [this](const char* name) { ShowIncompatibleAlert(name); });
}

TNorpaArchiver* TVArchiverView::FindMelter(const entry_ref& ref)
{
	return norpa::find_melter(NorpaArchivers, ref);
}

TNorpaArchiver* TVArchiverView::OwnArchiverFor(TNorpaArchiver* archiver) const
{
	if (archiver == NULL)
		return NULL;
	for (TNorpaArchiver* own : NorpaArchivers) {
		if (own == archiver)
			return own;
	}
	// Another window's object: this view's archiver of the same kind.
	for (TNorpaArchiver* own : NorpaArchivers) {
		if (same_kind(own, archiver))
			return own;
	}
	return NULL;
}

void TVArchiverView::ShowNoArchiverAlert()
{
	korvel::show_alert(
	    AlertTitle().c_str(),
	    "ノルパアーカイバが１つもインストールされていないので、書庫の作成・解凍ができま"
	    "せん。\n楓堂ワールドで「ノルパアーカイバ基本パック」をダウンロードしてインストー"
	    "ルして下さい。",
	    "R・了解", NULL, NULL, -1, B_WARNING_ALERT);
}

void TVArchiverView::ShowIncompatibleAlert(const char* addOnName)
{
	std::string text = "サポートしていないバージョンのノルパアーカイバです。\n";
	text += addOnName;
	text += "\n\n";
	text += gAppName;
	text += "、ノルパアーカイバ、共に最新のものをお使い下さい。";
	korvel::show_alert(AlertTitle().c_str(), text.c_str(), "R・了解", NULL, NULL, -1, B_INFO_ALERT);
}

namespace
{

void replace_token(std::string* text, const char* token, const std::string& value)
{
	size_t at = text->find(token);
	if (at != std::string::npos)
		text->replace(at, strlen(token), value);
}

} // namespace

void TVArchiverView::ShowListingAlert(TNorpaArchiver* archiver, status_t status, size_t count)
{
	if (status == B_OK)
		return;
	norpa_failure failure;
	if (archiver->Perform(NORPA_PERFORM_FAILURE, &failure) != B_OK)
		failure = norpa_failure();
	failure.entry[sizeof(failure.entry) - 1] = '\0';
	// A reason beyond the archive's own state (a reader that crashed, say) is said as such,
	// even where the listing ended as a damaged one would.
	bool otherReason =
	    failure.reason != NORPA_REASON_UNKNOWN && failure.reason != NORPA_REASON_CANCELED &&
	    failure.reason != NORPA_REASON_DAMAGED && failure.reason != NORPA_REASON_TOO_LARGE;

	std::string text;
	if (status == NORPA_LISTING_DAMAGED && !otherReason) {
		text = gLLM.Text(LLM_LISTING_DAMAGED,
		                 "書庫が壊れています。\n読み出せたのは {count} 個のファイルだけです。");
		replace_token(&text, "{count}", std::to_string(count));
		// Where it is damaged, when the archiver knows; its bare "damaged" is said already.
		if (failure.reason == NORPA_REASON_DAMAGED && failure.entry[0] != '\0') {
			std::string at =
			    gLLM.Text(LLM_LISTING_DAMAGED_AT, "壊れているのは「{entry}」のところです。");
			replace_token(&at, "{entry}", failure.entry);
			text += "\n" + at;
		}
	} else if (status == NORPA_LISTING_TOO_LARGE) {
		const char* reason = NULL;
		if (archiver->Perform(NORPA_PERFORM_ERROR_TEXT, &reason) != B_OK || reason == NULL)
			reason = "";
		text = gLLM.Text(LLM_LISTING_TOO_LARGE,
		                 "書庫のファイルが多すぎるため、一覧できません。\n{reason}");
		replace_token(&text, "{reason}", reason);
	} else {
		// Other failures stay silent unless the archiver names a reason the user can act on.
		if (!otherReason)
			return;
		text = gLLM.Text(LLM_LISTING_FAILED, "書庫を読み出せませんでした。");
		text += "\n" + FailureReason(archiver, status, "");
	}
	korvel::show_alert(AlertTitle().c_str(), text.c_str(), "R・了解", NULL, NULL, -1,
	                   B_WARNING_ALERT);
}
