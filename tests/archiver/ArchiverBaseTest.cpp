/*
 * Pins down what an archiver gets when it overrides nothing but SubClassCompatiIdent(). The tests
 * cover the defaults and ratio of TIndividualInfo, the time formatting helpers, also from several
 * threads at once, and the answers the base gives to operations it does not carry out. Apart from
 * the TIndividualInfo test, each one works through an ArchiverHolder, so the archiver is released
 * even when an assertion fails.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <Message.h>
#include <String.h>

#include <TIndividualInfo.h>
#include <TNorpaArchiver.h>

namespace
{

// An archiver that overrides nothing but what it must.
class TBareArchiver : public TNorpaArchiver
{
public:
	int32 SubClassCompatiIdent() const override { return 1; }
};

// Archivers are reference counted; the last Release deletes them.
struct ArchiverHolder {
	TBareArchiver* archiver = new TBareArchiver;
	~ArchiverHolder() { archiver->Release(); }
};

TEST(IndividualInfo, DefaultsAndRatio)
{
	TIndividualInfo info;
	EXPECT_STREQ(info.mPath, "");
	EXPECT_STREQ(info.mMethod, "");
	EXPECT_EQ(info.mExtra1, 0);
	EXPECT_EQ(info.mExtra2, 66);
	EXPECT_EQ(info.mAccessTime, 0);
	EXPECT_EQ(info.mCreationTime, 0);
	EXPECT_EQ(info.mModificationTime, 0);
	EXPECT_EQ(info.mCompressedSize, -1);
	EXPECT_EQ(info.mSize, -1);

	// The ratio is in thousandths of the full size, cut down to a whole number: 1 of 3 gives 1000
	// / 3 = 333, and 1500 of 1000 gives 1500. A size of zero or less on either side gives -1, and
	// a result too big for int32 stops at INT32_MAX.
	struct {
		int64 compressed;
		int64 size;
		int32 ratio;
	} cases[] = {
	    {500, 1000, 500},
	    {1500, 1000, 1500},
	    {1, 3, 333},
	    {0, 1000, -1},
	    {-1, 1000, -1},
	    {500, -1, -1},
	    {500, 0, -1},
	    // Sizes from a damaged archive must not overflow.
	    {INT64_MAX, 1, INT32_MAX},
	};
	for (const auto& c : cases) {
		info.mCompressedSize = c.compressed;
		info.mSize = c.size;
		EXPECT_EQ(info.Ratio(), c.ratio) << c.compressed << "/" << c.size;
	}
}

TEST(NorpaArchiver, FormatTime)
{
	// Times are microseconds since 1970, and the part below a second is dropped: 86399999999 still
	// shows 23:59:59. Only letter pairs are replaced, in either case, so "yy m h" stays as it is
	// and the third m of "mmm" is left over. 3723000000 is 3723 seconds, or 01:02:03.
	struct {
		int64 time;
		const char* pattern;
		const char* expected;
	} cases[] = {
	    {0, "yyyy/mm/dd hh:nn:ss", "1970/01/01 00:00:00"},
	    {86399999999LL, "yyyy/mm/dd hh:nn:ss", "1970/01/01 23:59:59"},
	    {978307200LL * 1000000, "YYYY-MM-DD HH:NN:SS", "2001-01-01 00:00:00"},
	    {978307200LL * 1000000, "yyyy-mm-dd", "2001-01-01"},
	    {978307200LL * 1000000, "yy m h", "yy m h"},
	    {978307200LL * 1000000 + 3723000000LL, "mmm hhnnss", "01m 010203"},
	    {-999999, "yyyy/mm/dd hh:nn:ss", "1970/01/01 00:00:00"},
	    {253402300799LL * 1000000, "yyyy/mm/dd hh:nn:ss", "9999/12/31 23:59:59"},
	    {253402300800LL * 1000000, "yyyy/mm/dd", "10000/01/01"},
	    {0, "", ""},
	    {0, "時刻 hh時nn分", "時刻 00時00分"},
	};
	ArchiverHolder holder;
	for (const auto& c : cases) {
		char text[64];
		// The filler shows up in the comparison if the ending null is not written, above all for
		// the empty pattern.
		memset(text, 'Z', sizeof(text));
		holder.archiver->FormatTime(text, c.time, c.pattern);
		EXPECT_STREQ(text, c.expected) << c.time << " " << c.pattern;
	}
}

TEST(NorpaArchiver, FormatTimeReplacePadsOneDigitOnly)
{
	// The value is padded to two digits but never cut, so 5 becomes 05 and 123 stays 123. Each
	// "mm" is replaced, whatever its case.
	struct {
		const char* text;
		int value;
		const char* expected;
	} cases[] = {
	    {"mm-MM-mM", 5, "05-05-05"},
	    {"mm", 123, "123"},
	    {"mmm", 12, "12m"},
	    {"none", 1, "none"},
	};
	ArchiverHolder holder;
	for (const auto& c : cases) {
		BString text(c.text);
		holder.archiver->FormatTimeReplace(&text, "mm", c.value);
		EXPECT_STREQ(text.String(), c.expected) << c.text << " " << c.value;
	}
}

TEST(NorpaArchiver, FormatTimeFromManyThreads)
{
	ArchiverHolder holder;
	std::vector<std::thread> threads;
	// Each thread writes its own slot, and the vector has its full size before the first thread
	// starts, so the counters need no lock.
	std::vector<int> failures(8, 0);
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([&, t] {
			for (int i = 0; i < 2000; i++) {
				// Every call gets a different day, but 3661 seconds past midnight is 01:01:01 on
				// all of them. Any other text means that calls on the shared archiver disturbed
				// each other.
				int64 day = (int64)(t * 2000 + i) * 86400;
				char text[32];
				holder.archiver->FormatTime(text, (day + 3661) * 1000000, "hh:nn:ss");
				if (strcmp(text, "01:01:01") != 0)
					failures[t]++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (int t = 0; t < 8; t++)
		EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(NorpaArchiver, BaseDeclinesEveryOperation)
{
	ArchiverHolder holder;
	TNorpaArchiver* archiver = holder.archiver;
	EXPECT_STREQ(archiver->TranslatorName(), "Norpa Archiver");
	EXPECT_STREQ(archiver->TranslatorInfo(), "Norpa Archiver");
	EXPECT_EQ(archiver->TranslatorVersion(), 100);
	// Starts at -1 so that the 0 below can only come from the call.
	int32 count = -1;
	EXPECT_EQ(archiver->InputFormats(&count), nullptr);
	EXPECT_EQ(count, 0);
	count = -1;
	EXPECT_EQ(archiver->OutputFormats(&count), nullptr);
	EXPECT_EQ(count, 0);

	translator_info info = {};
	BMessage extension;
	EXPECT_EQ(archiver->Identify(nullptr, nullptr, &extension, &info, NORPA_RAW_TYPE),
	          B_NO_TRANSLATOR);
	EXPECT_EQ(archiver->Translate(nullptr, &info, &extension, NORPA_RAW_TYPE, nullptr),
	          B_NO_TRANSLATOR);
	std::vector<TIndividualInfo> infos;
	EXPECT_EQ(archiver->GetAllIndividualInfos(&infos), B_UNSUPPORTED);
	EXPECT_TRUE(infos.empty());
	EXPECT_EQ(archiver->Freeze({"/a/b"}, "/a"), B_UNSUPPORTED);
	EXPECT_EQ(archiver->Melt({"b"}, "/tmp"), B_UNSUPPORTED);
	EXPECT_EQ(archiver->MeltAll("/tmp"), B_UNSUPPORTED);

	EXPECT_EQ(archiver->SuperClassCompatiIdent(), 1);
	EXPECT_FALSE(archiver->JunkPathsInMelting());
	EXPECT_FALSE(archiver->JunkPathsInFreezing());
	// Setting one junk flag must leave the other alone.
	archiver->SetJunkPathsInFreezing(true);
	EXPECT_TRUE(archiver->JunkPathsInFreezing());
	EXPECT_FALSE(archiver->JunkPathsInMelting());
}

TEST(NorpaArchiver, ErrorTextCodeIsExportedAndDeclinedByTheBase)
{
	// Hosts and add-ons take the code from the exported header alone.
	static_assert(NORPA_PERFORM_ERROR_TEXT == 'NERR');
	ArchiverHolder holder;
	const char* text = "untouched";
	EXPECT_NE(holder.archiver->Perform(NORPA_PERFORM_ERROR_TEXT, &text), B_OK);
	EXPECT_STREQ(text, "untouched");
}

} // namespace
