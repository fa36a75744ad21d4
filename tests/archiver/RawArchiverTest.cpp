/*
 * Tests the archiver that shows one plain file as an archive of a single entry, and whose Melt
 * copies files into a folder. SetTo picks the file, List reads its entry back, and Melt takes its
 * own source paths, so the copy tests do without SetTo. Perform hands the archiver an overwrite
 * asker or a progress object that stays owned by the test, so the test must detach it before it
 * goes out of scope. Results are checked on disk as well as by status, including that no partial
 * copies stay behind.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <Entry.h>
#include <Node.h>
#include <TypeConstants.h>

#include <TNorpaInternalRawArchiver.h>
#include <TNorpaProgress.h>

#include <atomic>
#include <random>
#include <thread>

#include "../framework/TempFolder.h"

namespace
{

class RawArchiverTest : public ::testing::Test
{
protected:
	// A fatal failure here skips the test body, but TearDown still runs.
	void SetUp() override { ASSERT_FALSE(fTemp.Path().empty()); }
	// Runs before the members are destroyed, so the archiver is released while the temporary
	// folder still exists.
	void TearDown() override { fArchiver->Release(); }

	// If the path gives no entry_ref, the error comes back before the archiver is called, and the
	// archiver keeps its earlier state.
	status_t SetTo(const std::string& path, uint32 mode = B_READ_ONLY)
	{
		entry_ref ref;
		status_t status = get_ref_for_path(path.c_str(), &ref);
		if (status != B_OK)
			return status;
		return fArchiver->SetTo(&ref, mode);
	}

	// Drops the status on purpose of brevity: a listing that fails and adds nothing shows up as an
	// empty vector.
	std::vector<TIndividualInfo> List()
	{
		std::vector<TIndividualInfo> infos;
		fArchiver->GetAllIndividualInfos(&infos);
		return infos;
	}

	TempFolder fTemp;
	TNorpaInternalRawArchiver* fArchiver = new TNorpaInternalRawArchiver;
};

// Sets TZ for one test and puts the old value back.
class ScopedZone
{
public:
	explicit ScopedZone(const char* zone)
	{
		const char* old = getenv("TZ");
		// Unset and empty are different values of TZ, so whether it was there is kept apart from
		// its text. The text is copied before setenv, which may invalidate the pointer from
		// getenv.
		fHad = old != nullptr;
		if (fHad)
			fOld = old;
		setenv("TZ", zone, 1);
		// Makes the C library take up the new TZ; the destructor does the same after putting the
		// old one back.
		tzset();
	}
	~ScopedZone()
	{
		if (fHad)
			setenv("TZ", fOld.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}

private:
	bool fHad;
	std::string fOld;
};

void set_times(const std::string& path, time_t accessed, time_t modified)
{
	// The access time comes first, then the modification time. With AT_SYMLINK_NOFOLLOW a link
	// gets the times itself and its target keeps its own. A failed ASSERT leaves only this helper,
	// not the calling test.
	struct timespec times[2] = {{accessed, 0}, {modified, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(RawArchiverTest, ListsTheFileAsOneEntry)
{
	std::string file = fTemp.Write("x/docs/a.txt", std::string(1234, 'a'));
	ASSERT_EQ(SetTo(file), B_OK);
	EXPECT_STREQ(fArchiver->mFilePath, file.c_str());

	std::vector<TIndividualInfo> infos = List();
	ASSERT_EQ(infos.size(), 1u);
	// The entry path keeps the file's name and the one folder above it; "x" and all before it are
	// dropped.
	EXPECT_STREQ(infos[0].mPath, "docs/a.txt");
	EXPECT_EQ(infos[0].mSize, 1234);
	// There is no packed size for a plain file, and this -1 is what makes Ratio() give -1 below.
	EXPECT_EQ(infos[0].mCompressedSize, -1);
	EXPECT_STREQ(infos[0].mMethod, "");
	EXPECT_EQ(infos[0].mExtra1, 0);
	EXPECT_EQ(infos[0].mExtra2, 66);
	EXPECT_EQ(infos[0].Ratio(), -1);
}

TEST_F(RawArchiverTest, TimesAreLocalWallClock)
{
	std::string file = fTemp.Write("docs/a.txt", "x");
	// Modified 2000-12-31 15:00:00 UTC, accessed in summer, 2000-07-01 15:00:00 UTC.
	set_times(file, 962463600, 978274800);
	ASSERT_EQ(SetTo(file), B_OK);

	// 15:00 UTC plus nine hours is midnight of the next day in the first zone. New York is five
	// hours behind in December (10:00) but four in July (11:00), so one offset used for both times
	// would fail.
	const struct {
		const char* zone;
		const char* modified;
		const char* accessed;
	} cases[] = {
	    {"JST-9", "2001/01/01 00:00:00", "2000/07/02 00:00:00"},
	    {"UTC0", "2000/12/31 15:00:00", "2000/07/01 15:00:00"},
	    // Each time in its own offset: summer times are summer time.
	    {"EST5EDT,M3.2.0,M11.1.0", "2000/12/31 10:00:00", "2000/07/01 11:00:00"},
	    {"America/New_York", "2000/12/31 10:00:00", "2000/07/01 11:00:00"},
	    {"Europe/Berlin", "2000/12/31 16:00:00", "2000/07/01 17:00:00"},
	};
	for (const auto& c : cases) {
		// SetTo ran once, before any of these zones was set, so the local time has to be worked
		// out at listing or later. The zone must therefore stay set until both times are
		// formatted.
		ScopedZone zone(c.zone);
		std::vector<TIndividualInfo> infos = List();
		ASSERT_EQ(infos.size(), 1u);
		char text[32];
		fArchiver->FormatTime(text, infos[0].mModificationTime, "yyyy/mm/dd hh:nn:ss");
		EXPECT_STREQ(text, c.modified) << c.zone;
		fArchiver->FormatTime(text, infos[0].mAccessTime, "yyyy/mm/dd hh:nn:ss");
		EXPECT_STREQ(text, c.accessed) << c.zone;
	}
}

TEST_F(RawArchiverTest, SizeAndTimesAreTheLinksOwn)
{
	std::string target = fTemp.Write("big.bin", std::string(5000, 'b'));
	std::string link = fTemp / "dir/link";
	mkdir((fTemp / "dir").c_str(), 0755);
	ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
	set_times(link, 1000000000, 1000000000);
	// With no offset, the wall clock time equals the plain timestamp, so it can be compared as a
	// number.
	ScopedZone zone("UTC0");
	ASSERT_EQ(SetTo(link), B_OK);
	std::vector<TIndividualInfo> infos = List();
	ASSERT_EQ(infos.size(), 1u);
	EXPECT_STREQ(infos[0].mPath, "dir/link");
	// The size of a symbolic link is the length of the path it holds, not the 5000 bytes of its
	// target.
	EXPECT_EQ(infos[0].mSize, (int64)target.size());
	EXPECT_EQ(infos[0].mModificationTime, 1000000000LL * 1000000);
}

TEST_F(RawArchiverTest, IdentifyAcceptsAnyFile)
{
	std::string file = fTemp.Write("empty", "");
	BFile source(file.c_str(), B_READ_ONLY);
	translator_info info = {};
	// Identify must leave translator as it is and overwrite capability, so both start with values
	// it would not produce.
	info.translator = 42;
	info.capability = 9.0f;
	// The type asked for makes no difference: even 'TEXT' is answered with NORPA_RAW_TYPE.
	for (uint32 outType : {(uint32)NORPA_RAW_TYPE, (uint32)0, (uint32)'TEXT'}) {
		EXPECT_EQ(fArchiver->Identify(&source, nullptr, nullptr, &info, outType), B_OK);
		EXPECT_EQ(info.type, (uint32)NORPA_RAW_TYPE);
		EXPECT_EQ(info.group, (uint32)NORPA_RAW_TYPE);
		EXPECT_EQ(info.capability, 0.0f);
		EXPECT_EQ(info.quality, 0.0f);
		EXPECT_STREQ(info.name, "Melted File");
		EXPECT_STREQ(info.MIME, "application/raw");
		EXPECT_EQ(info.translator, 42);
	}
	EXPECT_EQ(fArchiver->MeltAll(fTemp.Path().c_str()), B_UNSUPPORTED);
	EXPECT_EQ(fArchiver->Freeze({file.c_str()}, fTemp.Path().c_str()), B_UNSUPPORTED);
}

TEST_F(RawArchiverTest, FailedSetToListsNothing)
{
	std::string file = fTemp.Write("docs/a.txt", "a");
	ASSERT_EQ(SetTo(file), B_OK);
	ASSERT_EQ(List().size(), 1u);

	// A refused SetTo keeps the old path in mFilePath but no longer lists the old file, so
	// mFilePath alone does not tell whether a file is open. Unset clears both.
	EXPECT_EQ(SetTo(fTemp / "docs"), B_IS_A_DIRECTORY);
	EXPECT_STREQ(fArchiver->mFilePath, file.c_str());
	EXPECT_TRUE(List().empty());

	EXPECT_NE(SetTo(fTemp / "docs/missing.txt"), B_OK);
	EXPECT_TRUE(List().empty());

	ASSERT_EQ(SetTo(file), B_OK);
	EXPECT_EQ(List().size(), 1u);
	fArchiver->Unset();
	EXPECT_STREQ(fArchiver->mFilePath, "");
	EXPECT_TRUE(List().empty());
}

TEST_F(RawArchiverTest, OverlongPathIsRefusedWithoutCreatingIt)
{
	// A folder of about 200 bytes, then leaves that make 255 and 300 bytes.
	size_t base = fTemp.Path().size();
	// Without this, 200 - base would wrap around to a huge unsigned length.
	if (base > 200)
		GTEST_SKIP() << "temporary folder path too long: " << fTemp.Path();
	std::string folder = fTemp / std::string(200 - base, 'd');
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	// The extra 1 is the slash: a folder path of 201 bytes takes a leaf of 53, since 201 + 1 + 53
	// = 255.
	std::string fits = folder + "/" + std::string(255 - folder.size() - 1, 'f');
	std::string tooLong = folder + "/" + std::string(300 - folder.size() - 1, 'g');
	ASSERT_EQ(fits.size(), 255u);
	ASSERT_EQ(tooLong.size(), 300u);

	EXPECT_EQ(SetTo(fits, B_READ_WRITE | B_CREATE_FILE), B_OK);
	EXPECT_EQ(strlen(fArchiver->mFilePath), 255u);
	// B_CREATE_FILE would create the file on opening, so the length has to be checked before that.
	// The access call below proves that nothing was made.
	EXPECT_EQ(SetTo(tooLong, B_READ_WRITE | B_CREATE_FILE), B_NAME_TOO_LONG);
	EXPECT_NE(access(tooLong.c_str(), F_OK), 0);
	EXPECT_STREQ(fArchiver->mFilePath, fits.c_str());
	EXPECT_TRUE(List().empty());
}

TEST_F(RawArchiverTest, MeltCopiesContentsAndAttributes)
{
	std::string a = fTemp.Write("in/a.txt", "alpha");
	// The length is given because the contents start with a null byte, which would otherwise end
	// the string at once.
	std::string b = fTemp.Write("in/sub/b.bin", std::string("\0beta", 5));
	BNode node(a.c_str());
	// Two kinds of attribute are copied: one written through BNode, whose type must survive, and
	// one set directly with setxattr, whose bytes must arrive unchanged, including the null.
	ASSERT_EQ(node.WriteAttr("note", B_INT32_TYPE, 0, "\x01\x02\x03\x04", 4), 4);
	const std::string raw("\xff\x00raw", 5);
	ASSERT_EQ(setxattr(b.c_str(), "user.foreign", raw.data(), raw.size(), 0), 0);
	std::string out = fTemp / "out";
	ASSERT_EQ(mkdir(out.c_str(), 0755), 0);

	// Nothing to copy counts as success.
	EXPECT_EQ(fArchiver->Melt({}, out.c_str()), B_OK);
	EXPECT_EQ(fArchiver->Melt({a.c_str(), b.c_str()}, out.c_str()), B_OK);
	EXPECT_EQ(TempFolder::Read(out + "/a.txt"), "alpha");
	// Only the leaf name is used in the destination, so in/sub/b.bin lands directly in out.
	EXPECT_EQ(TempFolder::Read(out + "/b.bin"), std::string("\0beta", 5));
	EXPECT_NE(access((out + "/missing").c_str(), F_OK), 0);

	BNode copy((out + "/a.txt").c_str());
	attr_info info;
	ASSERT_EQ(copy.GetAttrInfo("note", &info), B_OK);
	EXPECT_EQ(info.type, (uint32)B_INT32_TYPE);
	char value[4] = {};
	EXPECT_EQ(copy.ReadAttr("note", B_INT32_TYPE, 0, value, 4), 4);
	EXPECT_EQ(std::string(value, 4), "\x01\x02\x03\x04");
	char buffer[16];
	ssize_t size = getxattr((out + "/b.bin").c_str(), "user.foreign", buffer, sizeof(buffer));
	// getxattr gives -1 on failure; taking that as length 0 makes the comparison fail instead of
	// building a string of enormous length.
	EXPECT_EQ(std::string(buffer, size > 0 ? size : 0), raw);
}

TEST_F(RawArchiverTest, MeltReportsACopyThatFailedAndCopiesTheRest)
{
	std::string a = fTemp.Write("in/a.txt", "alpha");
	std::string b = fTemp.Write("in/b.txt", "beta");
	std::string c = fTemp.Write("in/c.txt", "gamma");
	std::string out = fTemp / "out";
	ASSERT_EQ(mkdir(out.c_str(), 0755), 0);

	// A missing source.
	EXPECT_EQ(fArchiver->Melt({a.c_str(), (fTemp / "in/missing").c_str(), b.c_str()}, out.c_str()),
	          B_ENTRY_NOT_FOUND);
	// The missing file stood between these two: its error is returned, but the file after it is
	// still copied.
	EXPECT_EQ(TempFolder::Read(out + "/a.txt"), "alpha");
	EXPECT_EQ(TempFolder::Read(out + "/b.txt"), "beta");
	EXPECT_NE(access((out + "/missing").c_str(), F_OK), 0);

	// A destination that cannot take the file: a folder of that name is in the way.
	ASSERT_EQ(mkdir((out + "/c.txt").c_str(), 0755), 0);
	EXPECT_NE(fArchiver->Melt({c.c_str()}, out.c_str()), B_OK);

	// A read-only destination (root writes anywhere, so only as a user).
	if (geteuid() != 0) {
		std::string locked = fTemp / "locked";
		ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
		EXPECT_EQ(fArchiver->Melt({a.c_str()}, locked.c_str()), B_PERMISSION_DENIED);
		EXPECT_NE(access((locked + "/a.txt").c_str(), F_OK), 0);
	}
}

// Answers every question the same way and keeps what it was asked.
class SameAnswer : public TNorpaOverwriteAsker
{
public:
	explicit SameAnswer(norpa_overwrite_answer answer) : fAnswer(answer) {}
	// The answers and questions are kept in vectors so that the test can look at them after Melt
	// has returned.
	norpa_overwrite_answer Ask(const norpa_overwrite_question& question) override
	{
		fTargets.push_back(question.targetPath);
		fSizes.push_back({question.entrySize, question.fileSize});
		fFileTimes.push_back(question.fileTime);
		return fAnswer;
	}
	norpa_overwrite_answer fAnswer;
	std::vector<std::string> fTargets;
	std::vector<std::pair<int64, int64>> fSizes;
	std::vector<int64> fFileTimes;
};

TEST_F(RawArchiverTest, MeltAsksBeforeItWritesOverAFile)
{
	// In each case a.txt and "a (2).txt" are already in the folder, so keeping both has to pass
	// over the taken number and write "a (3).txt". With no asker, the file in the way is left
	// alone and reported as B_FILE_EXISTS, yet b.txt is still copied.
	struct Case {
		const char* name;
		int answer; // -1: no asker
		status_t status;
		const char* there; // what a.txt holds after
		const char* copy;  // what "a (3).txt" holds after, or null when absent
	} cases[] = {
	    {"replace", NORPA_OVERWRITE_REPLACE, B_OK, "alpha", nullptr},
	    {"skip", NORPA_OVERWRITE_SKIP, B_OK, "the user's", nullptr},
	    {"keep both", NORPA_OVERWRITE_KEEP_BOTH, B_OK, "the user's", "alpha"},
	    {"cancel", NORPA_OVERWRITE_CANCEL, B_CANCELED, "the user's", nullptr},
	    {"no asker", -1, B_FILE_EXISTS, "the user's", nullptr},
	};
	std::string a = fTemp.Write("in/a.txt", "alpha");
	std::string b = fTemp.Write("in/b.txt", "beta");
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		std::string folder = std::string("out-") + c.name;
		std::string out = fTemp / folder;
		fTemp.Write(folder + "/a.txt", "the user's");
		fTemp.Write(folder + "/a (2).txt", "an older copy");
		// A fixed time lets the fileTime given to the asker be checked exactly, in microseconds.
		struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
		utimensat(AT_FDCWD, (out + "/a.txt").c_str(), times, 0);
		SameAnswer asker(c.answer >= 0 ? norpa_overwrite_answer(c.answer) : NORPA_OVERWRITE_SKIP);
		// Set again in every round, since the asker of the round before no longer exists.
		fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, c.answer >= 0 ? &asker : nullptr);
		EXPECT_EQ(fArchiver->Melt({a.c_str(), b.c_str()}, out.c_str()), c.status);
		EXPECT_EQ(TempFolder::Read(out + "/a.txt"), c.there);
		EXPECT_EQ(TempFolder::Read(out + "/a (2).txt"), "an older copy");
		if (c.copy != nullptr)
			EXPECT_EQ(TempFolder::Read(out + "/a (3).txt"), c.copy);
		else
			EXPECT_NE(access((out + "/a (3).txt").c_str(), F_OK), 0);
		// A cancel stops before the next file; otherwise the new one is copied.
		EXPECT_EQ(access((out + "/b.txt").c_str(), F_OK) == 0, c.status != B_CANCELED);
		if (c.answer >= 0) {
			// One question only, with the path relative to the destination; b.txt is new there and
			// needs no answer.
			ASSERT_EQ(asker.fTargets, std::vector<std::string>{"a.txt"});
			// First the 5 bytes of "alpha" coming in, then the 10 bytes of "the user's" already
			// there.
			EXPECT_EQ(asker.fSizes[0], (std::pair<int64, int64>(5, 10)));
			EXPECT_EQ(asker.fFileTimes[0], 1600000000ll * 1000000);
		}
		// Nothing half written beside them.
		for (const auto& e : std::filesystem::directory_iterator(out))
			EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
	}
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, nullptr);
}

TEST_F(RawArchiverTest, MeltNeverWritesThroughALinkAtTheName)
{
	std::string a = fTemp.Write("in/a.txt", "alpha");
	std::string victim = fTemp.Write("victim", "safe");
	std::string out = fTemp / "out";
	ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
	ASSERT_EQ(symlink(victim.c_str(), (out + "/a.txt").c_str()), 0);
	// The link itself counts as a file in the way, so without an asker nothing is written.
	EXPECT_EQ(fArchiver->Melt({a.c_str()}, out.c_str()), B_FILE_EXISTS);
	SameAnswer replace(NORPA_OVERWRITE_REPLACE);
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, &replace);
	EXPECT_EQ(fArchiver->Melt({a.c_str()}, out.c_str()), B_OK);
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, nullptr);
	EXPECT_EQ(TempFolder::Read(victim), "safe");
	struct stat st;
	// lstat looks at the name itself; stat would follow a link that was still there and report a
	// regular file.
	ASSERT_EQ(lstat((out + "/a.txt").c_str(), &st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	EXPECT_EQ(TempFolder::Read(out + "/a.txt"), "alpha");
	std::vector<std::string> names;
	for (const auto& e : std::filesystem::directory_iterator(out))
		names.push_back(e.path().filename());
	EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
}

// Followed, the copies count their bytes up to the total; a cancel from another thread at a
// random moment stops them with B_CANCELED and leaves a file already there as it was.
TEST_F(RawArchiverTest, FollowedCopiesCountAndStop)
{
	// The fixed seed gives the same data and marks on every run; only the thread timing varies.
	std::mt19937_64 random(11);
	std::string data(24 << 20, '\0');
	for (size_t at = 0; at + 8 <= data.size(); at += 8) {
		uint64_t word = random();
		memcpy(&data[at], &word, 8);
	}
	std::string big = fTemp.Write("in/big.bin", data);
	std::string small = fTemp.Write("in/small.txt", "small");
	std::string out = fTemp / "out";
	ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
	TNorpaProgress progress;
	ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, &progress), B_OK);

	ASSERT_EQ(fArchiver->Melt({small.c_str(), big.c_str()}, out.c_str()), B_OK);
	TNorpaProgress::Snapshot end = progress.Take();
	EXPECT_EQ(end.entriesTotal, 2u);
	EXPECT_EQ(end.entriesDone, 2u);
	// The 5 is the length of "small".
	EXPECT_EQ(end.bytesTotal, data.size() + 5);
	EXPECT_EQ(end.bytesDone, data.size() + 5);
	EXPECT_EQ(end.entry, big);
	// Compared as a bool so that a failure does not print 24 MB of data.
	EXPECT_TRUE(TempFolder::Read(out + "/big.bin") == data);

	// The user lets each copy replace the file already there.
	SameAnswer replace(NORPA_OVERWRITE_REPLACE);
	ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, &replace), B_OK);
	std::string kept = fTemp.Write("out/big.bin", "the user's own");
	int canceled = 0;
	for (int round = 0; round < 10; round++) {
		// Otherwise bytesDone could still hold the last round's count and the cancel would come at
		// once.
		progress.Reset();
		// The mark stays within the first nine tenths, which leaves some of the copy for the
		// cancel to land in.
		uint64 mark = std::uniform_int_distribution<uint64>(0, data.size() * 9 / 10)(random);
		std::atomic<bool> stop{false};
		std::thread canceller([&] {
			while (!stop && progress.Take().bytesDone < mark)
				std::this_thread::yield();
			progress.Cancel();
		});
		status_t status = fArchiver->Melt({big.c_str()}, out.c_str());
		// Set before the join: if the copy ended without reaching the mark, the thread would
		// otherwise wait for ever.
		stop = true;
		canceller.join();
		// The cancel came too late and the copy finished. Put the user's file back so that the
		// next round starts the same way.
		if (status == B_OK) {
			EXPECT_TRUE(TempFolder::Read(kept) == data);
			fTemp.Write("out/big.bin", "the user's own");
			continue;
		}
		canceled++;
		EXPECT_EQ(status, B_CANCELED);
		norpa_failure failure;
		ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_FAILURE, &failure), B_OK);
		EXPECT_EQ(failure.reason, NORPA_REASON_CANCELED);
		EXPECT_EQ(failure.entriesWritten, 0u);
		EXPECT_EQ(TempFolder::Read(kept), "the user's own");
		DIR* dir = opendir(out.c_str());
		ASSERT_NE(dir, nullptr);
		std::vector<std::string> names;
		// Hidden names longer than two characters are kept, so a partial copy under such a name
		// would be found.
		while (struct dirent* de = readdir(dir))
			if (de->d_name[0] != '.' || strlen(de->d_name) > 2)
				if (strcmp(de->d_name, "..") != 0)
					names.push_back(de->d_name);
		closedir(dir);
		// readdir gives names in no fixed order.
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "small.txt"})) << "no partial copy";
	}
	// Without enough canceled rounds the checks above would hardly have run.
	EXPECT_GE(canceled, 5);
	// Both objects are locals and are gone before TearDown releases the archiver.
	fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, nullptr);
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, nullptr);
}

} // namespace
