// Extracting over files that are already there, through the real add-on images as the host
// loads them, on archives made by the real tools: an asker that answers from a script is asked
// for each such file and its answer is what happens; without an asker nothing is replaced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <Entry.h>
#include <TNorpaArchiver.h>
#include <TNorpaOverwriteAsker.h>
#include <TNorpaProgress.h>
#include <image.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <map>
#include <thread>
#include <mutex>

#include "Samples.h"

namespace
{

// The symbol lookup yields a bare void pointer, so this type must match the Translation Kit entry
// point exactly, variadic tail included, or the call through it is undefined.
typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);

// These times are in whole seconds, while the asker reports microseconds, so the checks multiply
// by 1000000. The 05 is odd on purpose of no test but matters to zip, whose times move in steps of
// two seconds.
const int64 kEntryTime = 1577934245;  // 2020-01-02 03:04:05 UTC, the archive's files
const int64 kUserTime = 1600000000;   // the user's files
// Tokyo keeps UTC+9 all year, so 32400 seconds is the right shift for any date used here. It must
// agree with the TZ set in SetUpTestSuite.
const int64 kTokyo = 9 * 3600;

// Loads an add-on once and hands the same archiver to every later test that names the image, so an
// asker, progress or path set on it outlives the test that set it. A missing image or symbol
// returns null and is not remembered, so the next test tries again.
TNorpaArchiver* LoadImage(const char* name)
{
	static std::map<std::string, TNorpaArchiver*> loaded;
	if (loaded.count(name) != 0)
		return loaded[name];
	std::string path = std::string(NORPA_ADDON_DIR) + "/" + name + NORPA_ADDON_SUFFIX;
	image_id image = load_add_on(path.c_str());
	if (image < 0)
		return nullptr;
	void* symbol = nullptr;
	if (get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol) != B_OK)
		return nullptr;
	TNorpaArchiver* archiver =
	    dynamic_cast<TNorpaArchiver*>(reinterpret_cast<Factory>(symbol)(0, image, 0));
	loaded[name] = archiver;
	return archiver;
}

// Answers by the existing file's path (a zip is extracted on several threads, so questions
// come in no fixed order), else with the default; remembers "all" as the window does.
class ScriptAsker : public TNorpaOverwriteAsker
{
public:
	// Keeps the details of a question, so that a test can check them after Ask has returned. Sizes
	// are in bytes and times in microseconds.
	struct Asked {
		std::string entry, target;
		int64 entrySize, entryTime, fileSize, fileTime;
	};

	explicit ScriptAsker(std::map<std::string, std::string> script, std::string fallback = "skip")
	    : fScript(std::move(script)), fDefault(std::move(fallback))
	{
	}

	// An earlier "all" answer wins, then the script's entry for the target path, then the default.
	// A word that matches none of the tests below, "skip" among them, counts as skip.
	norpa_overwrite_answer Ask(const norpa_overwrite_question& q) override
	{
		// The lock covers the whole decision, not just the list: once one thread has stored an
		// "all" answer, the next question must already see it.
		std::lock_guard<std::mutex> lock(fLock);
		// Recorded before the answer is chosen, so a question answered with cancel is counted too.
		fAsked.push_back({q.entryPath, q.targetPath, q.entrySize, q.entryTime, q.fileSize,
		                  q.fileTime});
		std::string say = fAll;
		if (say.empty())
			say = fScript.count(q.targetPath) != 0 ? fScript[q.targetPath] : fDefault;
		// Only these two phrases are cut at the space: "replace all" leaves "replace" and "skip
		// all" leaves "skip". "keep both" also holds a space and must stay whole for the
		// comparison below.
		if (say == "replace all" || say == "skip all") {
			fAll = say.substr(0, say.find(' '));
			say = fAll;
		}
		if (say == "replace")
			return NORPA_OVERWRITE_REPLACE;
		if (say == "keep both")
			return NORPA_OVERWRITE_KEEP_BOTH;
		if (say == "cancel")
			return NORPA_OVERWRITE_CANCEL;
		return NORPA_OVERWRITE_SKIP;
	}

	// Tests read this without the lock, so only once MeltAll has returned.
	std::vector<Asked> fAsked;

private:
	std::mutex fLock;
	std::map<std::string, std::string> fScript;
	std::string fDefault;
	// Empty until an "all" answer is given and not cleared afterwards, so each extraction needs a
	// fresh asker.
	std::string fAll;
};

const std::map<std::string, std::string> kUser = {{"README", "user's readme\n"},
                                                  {"a.txt", "user's a\n"},
                                                  {"dir/b.txt", "user's b\n"},
                                                  {"notes.tar.gz", "user's notes\n"}};
// Must name the same files as kUser, because tests look each one up there with at(), which throws
// for a missing name. Each is also in the archive, so its size is the number of questions
// expected.
const std::vector<std::string> kTaken = {"README", "a.txt", "dir/b.txt", "notes.tar.gz"};

// The kind is both the archive's suffix and the choice of packing tool; the image is the add-on
// that reads it.
struct Format {
	const char* kind;
	const char* image;
};

class Overwrite : public testing::TestWithParam<Format>
{
protected:
	static void SetUpTestSuite()
	{
		// Fixes the local time zone for the whole process before the first SetUp loads an add-on,
		// so wall-clock times come out the same on any machine.
		setenv("TZ", "Asia/Tokyo", 1);
		tzset();
	}

	void SetUp() override
	{
		fArchiver = LoadImage(GetParam().image);
		ASSERT_NE(fArchiver, nullptr) << GetParam().image;
		// The archive's files.
		std::string src = fDir / "src";
		Put(src + "/a.txt", "archive's a, longer than the user's\n", kEntryTime);
		Put(src + "/README", "archive's readme\n", kEntryTime);
		Put(src + "/notes.tar.gz", "not really a tar\n", kEntryTime);
		Put(src + "/dir/b.txt", "archive's b\n", kEntryTime);
		Put(src + "/dir/new.txt", "only in the archive\n", kEntryTime);
		Put(src + "/fresh.txt", "nowhere yet\n", kEntryTime);
		fArchive = fDir / (std::string("made.") + GetParam().kind);
		// Naming "dir" brings in dir/b.txt and dir/new.txt, since both tools descend into folders.
		// The names are relative to src, where the tool is run, so the entries carry no leading
		// path.
		std::vector<std::string> names = {"a.txt", "README", "notes.tar.gz", "dir", "fresh.txt"};
		std::vector<std::string> argv;
		// With -X zip leaves out the extra fields, which could hold finer times, so the entry has
		// just the two-second local time.
		if (std::string(GetParam().kind) == "zip")
			argv = {"zip", "-qrX", fArchive};
		else
			argv = {"bsdtar", std::string(GetParam().kind) == "tar" ? "-cf" : "-czf", fArchive};
		argv.insert(argv.end(), names.begin(), names.end());
		ASSERT_EQ(samples::Run(argv, src), 0);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(fArchive.c_str(), &ref), B_OK);
		ASSERT_EQ(fArchiver->SetTo(&ref, B_READ_ONLY), B_OK);
		fDest = fDir / "dest";
		PutUserFiles();
	}

	// The user's files, edited since an earlier extraction, in a destination of their own.
	void PutUserFiles()
	{
		// Clearing the folder first lets a test call this again for a fresh start after an
		// extraction.
		samples::Run({"rm", "-rf", fDest});
		for (const auto& [name, data] : kUser)
			Put(fDest + "/" + name, data, kUserTime);
		// Takes number 2 in advance, so a kept copy of a.txt has to become "a (3).txt". The
		// archive has no entry of this name, so no question is asked about it.
		Put(fDest + "/a (2).txt", "an earlier copy\n", kUserTime);
	}

	void TearDown() override
	{
		// The archiver is shared between tests, while the asker lives on one test's stack, so the
		// pointer must not stay set for the next. TearDown also runs when SetUp stopped at a null
		// archiver, hence the check.
		if (fArchiver != nullptr)
			fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, nullptr);
	}

	// The path needs a slash: without one, the whole name would be made as a folder. The time is
	// set last because writing the file changes it.
	static void Put(const std::string& path, const std::string& data, int64 time)
	{
		std::filesystem::create_directories(path.substr(0, path.rfind('/')));
		samples::WriteFile(path, data);
		struct timeval times[2] = {{time_t(time), 0}, {time_t(time), 0}};
		utimes(path.c_str(), times);
	}

	status_t MeltAll(TNorpaOverwriteAsker* asker)
	{
		// Set on each call, null included, so an asker from an earlier call in the same test is
		// not used again.
		fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, asker);
		return fArchiver->MeltAll(fDest.c_str());
	}

	std::string Src(const std::string& name) { return samples::ReadFile(fDir / "src/" + name); }
	std::string Dest(const std::string& name) { return samples::ReadFile(fDest + "/" + name); }

	// Nothing but the files named, and no temporary left behind.
	void ExpectOnly(std::vector<std::string> files)
	{
		// AllPaths lists folders as well as files, and the vectors are compared in order, so "dir"
		// is added and the names sorted.
		files.push_back("dir");
		std::sort(files.begin(), files.end());
		EXPECT_EQ(samples::AllPaths(fDest), files);
	}

	samples::TempDir fDir;
	std::string fArchive, fDest;
	TNorpaArchiver* fArchiver = nullptr;
};


TEST_P(Overwrite, EachAnswerDoesWhatItSays)
{
	ScriptAsker asker({{"a.txt", "replace"},
	                   {"README", "skip"},
	                   {"notes.tar.gz", "keep both"},
	                   {"dir/b.txt", "keep both"}});
	EXPECT_EQ(MeltAll(&asker), B_OK);
	EXPECT_EQ(Dest("a.txt"), Src("a.txt"));
	EXPECT_EQ(Dest("README"), "user's readme\n");
	EXPECT_EQ(Dest("notes.tar.gz"), "user's notes\n");
	// The number goes before the last dot only, so "notes.tar.gz" gives "notes.tar (2).gz" and not
	// "notes (2).tar.gz".
	EXPECT_EQ(Dest("notes.tar (2).gz"), Src("notes.tar.gz"));
	EXPECT_EQ(Dest("dir/b.txt"), "user's b\n");
	EXPECT_EQ(Dest("dir/b (2).txt"), Src("dir/b.txt"));
	EXPECT_EQ(Dest("dir/new.txt"), Src("dir/new.txt"));
	EXPECT_EQ(Dest("fresh.txt"), Src("fresh.txt"));
	EXPECT_EQ(Dest("a (2).txt"), "an earlier copy\n");
	ExpectOnly({"README", "a (2).txt", "a.txt", "dir/b (2).txt", "dir/b.txt", "dir/new.txt",
	            "fresh.txt", "notes.tar (2).gz", "notes.tar.gz"});
	// One question for each file that was there, with both sizes and times.
	std::map<std::string, ScriptAsker::Asked> asked;
	for (const ScriptAsker::Asked& a : asker.fAsked)
		asked[a.target] = a;
	// The map folds repeated targets together, so the raw list is counted first: four questions
	// and four distinct names together mean that none was asked twice.
	ASSERT_EQ(asker.fAsked.size(), kTaken.size());
	for (const std::string& name : kTaken) {
		SCOPED_TRACE(name);
		ASSERT_EQ(asked.count(name), 1u);
		const ScriptAsker::Asked& a = asked[name];
		EXPECT_EQ(a.entry, name);
		EXPECT_EQ(a.entrySize, int64(Src(name).size()));
		// The listing's wall-clock time; a zip keeps even seconds.
		EXPECT_NEAR(double(a.entryTime), double((kEntryTime + kTokyo) * 1000000), 2e6);
		// Unlike the entry's time, this is true UTC with no Tokyo shift, and it must match
		// exactly.
		EXPECT_EQ(a.fileTime, kUserTime * 1000000);
		EXPECT_EQ(a.fileSize, int64(kUser.at(name).size()));
	}
}

TEST_P(Overwrite, AllAnswersHoldForTheRestOfTheCall)
{
	struct Case {
		const char* first;
		bool replaced;
	} cases[] = {{"replace all", true}, {"skip all", false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.first);
		// The first pass replaces the user's files, so the second needs them back.
		PutUserFiles();
		// Whichever question comes first is answered "all", and the asker holds to it.
		ScriptAsker asker({}, c.first);
		EXPECT_EQ(MeltAll(&asker), B_OK);
		// The add-on still asks about all four files. Remembering "all" is the asker's work, not
		// the archiver's.
		EXPECT_EQ(asker.fAsked.size(), kTaken.size());
		for (const std::string& name : kTaken)
			EXPECT_EQ(Dest(name) == Src(name), c.replaced) << name;
		EXPECT_EQ(Dest("fresh.txt"), Src("fresh.txt"));
		ExpectOnly({"README", "a (2).txt", "a.txt", "dir/b.txt", "dir/new.txt", "fresh.txt",
		            "notes.tar.gz"});
	}
}

TEST_P(Overwrite, CancelStopsWithWholeFilesAndTheUsersUntouched)
{
	ScriptAsker asker({}, "cancel");
	EXPECT_EQ(MeltAll(&asker), B_CANCELED);
	// Even with several threads extracting, no second question may follow a cancel.
	EXPECT_EQ(asker.fAsked.size(), 1u);
	EXPECT_EQ(Dest("a.txt"), "user's a\n");
	EXPECT_EQ(Dest("README"), "user's readme\n");
	EXPECT_EQ(Dest("dir/b.txt"), "user's b\n");
	EXPECT_EQ(Dest("notes.tar.gz"), "user's notes\n");
	// Whatever arrived before the answer is whole; nothing half written, no temporary.
	for (const std::string& name : samples::AllPaths(fDest)) {
		struct stat st;
		ASSERT_EQ(lstat((fDest + "/" + name).c_str(), &st), 0);
		EXPECT_TRUE(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) << name;
		EXPECT_EQ(name.find(".norpa-part-"), std::string::npos) << name;
		// What remains after these exclusions can only have come from the archive, such as
		// fresh.txt, so it must equal its source in full.
		if (S_ISREG(st.st_mode) && name != "a (2).txt" &&
		    std::find(kTaken.begin(), kTaken.end(), name) == kTaken.end())
			EXPECT_EQ(Dest(name), Src(name)) << name;
	}
}

TEST_P(Overwrite, KeepBothTakesTheFirstFreeNumber)
{
	// With 2 and 3 both taken, the copy of a.txt must land on 4. README has no dot, so its number
	// goes at the end.
	Put(fDest + "/a (3).txt", "another copy\n", kUserTime);
	ScriptAsker asker({}, "keep both");
	EXPECT_EQ(MeltAll(&asker), B_OK);
	EXPECT_EQ(Dest("a.txt"), "user's a\n");
	EXPECT_EQ(Dest("a (2).txt"), "an earlier copy\n");
	EXPECT_EQ(Dest("a (3).txt"), "another copy\n");
	EXPECT_EQ(Dest("a (4).txt"), Src("a.txt"));
	EXPECT_EQ(Dest("README (2)"), Src("README"));
	EXPECT_EQ(Dest("notes.tar (2).gz"), Src("notes.tar.gz"));
	EXPECT_EQ(Dest("dir/b (2).txt"), Src("dir/b.txt"));
	// A second extraction numbers on.
	ScriptAsker again({}, "keep both");
	EXPECT_EQ(MeltAll(&again), B_OK);
	EXPECT_EQ(Dest("a (5).txt"), Src("a.txt"));
	EXPECT_EQ(Dest("README (3)"), Src("README"));
	// The first extraction created fresh.txt, so this time it is in the way as well and gets a
	// numbered copy.
	EXPECT_EQ(Dest("fresh (2).txt"), Src("fresh.txt"));
	EXPECT_EQ(Dest("dir/new (2).txt"), Src("dir/new.txt"));
}

TEST_P(Overwrite, ALinkAtTheNameIsAskedAboutAndNeverWrittenThrough)
{
	Put(fDir / "outside/victim", "safe", kUserTime);
	unlink((fDest + "/a.txt").c_str());
	ASSERT_EQ(symlink((fDir / "outside/victim").c_str(), (fDest + "/a.txt").c_str()), 0);
	// The folder is not reset between answers, so "replace" must come last: it removes the link
	// that the other two need.
	for (const char* answer : {"skip", "keep both", "replace"}) {
		SCOPED_TRACE(answer);
		ScriptAsker asker(std::map<std::string, std::string>{{"a.txt", answer}});
		EXPECT_EQ(MeltAll(&asker), B_OK);
		EXPECT_EQ(samples::ReadFile(fDir / "outside/victim"), "safe");
		ASSERT_FALSE(asker.fAsked.empty());
		struct stat st;
		ASSERT_EQ(lstat((fDest + "/a.txt").c_str(), &st), 0);
		if (std::string(answer) == "replace") {
			// The link itself gave way to the file.
			EXPECT_TRUE(S_ISREG(st.st_mode));
			EXPECT_EQ(Dest("a.txt"), Src("a.txt"));
		} else {
			EXPECT_TRUE(S_ISLNK(st.st_mode));
			// A link's own size is the length of the path it holds, not the 4 bytes of "safe"
			// behind it.
			for (const auto& a : asker.fAsked)
				if (a.target == "a.txt")
					EXPECT_EQ(a.fileSize, int64(st.st_size)); // the link's own, not followed
		}
		if (std::string(answer) == "keep both")
			EXPECT_EQ(Dest("a (3).txt"), Src("a.txt"));
	}
}

TEST_P(Overwrite, AFolderIsMergedAndAFolderInAFilesWayIsLeftAndTold)
{
	// "dir" is there: merged without a question. "fresh.txt" is a folder: left as it is.
	samples::MakeDirs(fDest + "/fresh.txt/inside");
	ScriptAsker asker({}, "replace");
	// One entry that could not be placed decides the result, yet the others are still extracted,
	// as the checks below show.
	EXPECT_EQ(MeltAll(&asker), B_FILE_EXISTS);
	for (const auto& a : asker.fAsked) {
		EXPECT_NE(a.target, "dir");
		EXPECT_NE(a.target, "fresh.txt");
	}
	// The blocked fresh.txt adds no question, since no answer could put a file there.
	EXPECT_EQ(asker.fAsked.size(), kTaken.size());
	EXPECT_EQ(Dest("dir/new.txt"), Src("dir/new.txt"));
	EXPECT_EQ(Dest("dir/b.txt"), Src("dir/b.txt"));
	struct stat st;
	ASSERT_EQ(lstat((fDest + "/fresh.txt/inside").c_str(), &st), 0);
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	const char* text = nullptr;
	ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_ERROR_TEXT, &text), B_OK);
	EXPECT_NE(std::string(text).find("\"fresh.txt\": a folder of this name"), std::string::npos)
	    << text;
}

TEST_P(Overwrite, WithoutAnAskerNothingIsReplaced)
{
	std::map<std::string, std::string> before;
	for (const std::string& name : kTaken)
		before[name] = Dest(name);
	EXPECT_EQ(MeltAll(nullptr), B_FILE_EXISTS);
	for (const std::string& name : kTaken) {
		EXPECT_EQ(Dest(name), before[name]) << name;
		// The time is checked besides the content, to catch a file rewritten with the same bytes.
		struct stat st;
		ASSERT_EQ(stat((fDest + "/" + name).c_str(), &st), 0);
		EXPECT_EQ(int64(st.st_mtime), kUserTime) << name;
	}
	// The rest is extracted.
	EXPECT_EQ(Dest("fresh.txt"), Src("fresh.txt"));
	EXPECT_EQ(Dest("dir/new.txt"), Src("dir/new.txt"));
	ExpectOnly({"README", "a (2).txt", "a.txt", "dir/b.txt", "dir/new.txt", "fresh.txt",
	            "notes.tar.gz"});
	const char* text = nullptr;
	ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_ERROR_TEXT, &text), B_OK);
	EXPECT_NE(std::string(text).find("\"dir/b.txt\": a file of this name"), std::string::npos)
	    << text;
}

// Many small files, written on several threads at once (a zip's readers, a tar's writer
// pool), every one already there: each question is asked once and each answer lands on its
// own file.
TEST_P(Overwrite, ManyFilesOnManyThreadsEachGetTheirOwnAnswer)
{
	const int kFiles = 300;
	std::string src = fDir / "many-src", dest = fDir / "many-dest";
	std::vector<std::string> argv;
	// Both branches keep the archive's path at index 2, which is read back below for SetTo.
	if (std::string(GetParam().kind) == "zip")
		argv = {"zip", "-qrX", fDir / "many.zip", "."};
	else
		argv = {"bsdtar", std::string(GetParam().kind) == "tar" ? "-cf" : "-czf",
		        fDir / (std::string("many.") + GetParam().kind), "."};
	std::map<std::string, std::string> script;
	const char* answers[] = {"replace", "skip", "keep both"};
	for (int i = 0; i < kFiles; i++) {
		std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt";
		// The text holds the file's own name and grows by one byte per file, so content that lands
		// on the wrong file shows up.
		Put(src + "/" + name, "archive " + name + std::string(size_t(i), 'x'), kEntryTime);
		Put(dest + "/" + name, "user " + name, kUserTime);
		// 7919 leaves 2 when divided by 3, so files 0, 1, 2 get "replace", "keep both", "skip",
		// and each answer falls to 100 of the 300 files.
		script[name] = answers[(i * 7919) % 3];
	}
	ASSERT_EQ(samples::Run(argv, src), 0);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(argv[2].c_str(), &ref), B_OK);
	ASSERT_EQ(fArchiver->SetTo(&ref, B_READ_ONLY), B_OK);
	// Every file is scripted, so the default is reached only by a target path that differs from
	// its key, and the cancel then fails the test.
	ScriptAsker asker(script, "cancel");
	fArchiver->Perform(NORPA_PERFORM_SET_OVERWRITE_ASKER, &asker);
	EXPECT_EQ(fArchiver->MeltAll(dest.c_str()), B_OK);
	std::map<std::string, int> asked;
	for (const ScriptAsker::Asked& a : asker.fAsked)
		asked[a.target]++;
	EXPECT_EQ(asked.size(), size_t(kFiles));
	for (const auto& [name, answer] : script) {
		SCOPED_TRACE(name);
		EXPECT_EQ(asked[name], 1);
		std::string there = samples::ReadFile(dest + "/" + name);
		// Cutting the 4 characters of ".txt" turns "d1/f8.txt" into "d1/f8 (2).txt".
		std::string copy = samples::ReadFile(dest + "/" + name.substr(0, name.size() - 4) + " (2).txt");
		std::string archived = samples::ReadFile(src + "/" + name);
		EXPECT_EQ(there, answer == "replace" ? archived : "user " + name);
		// An empty string here means that no copy was made; archived text is never empty, so the
		// two cannot be confused.
		EXPECT_EQ(copy, answer == "keep both" ? archived : "");
	}
}

// A followed extraction asks as well; the progress it reports counts every entry, the
// answered ones too, and a question that waits is neither a stall nor a cancel.
TEST_P(Overwrite, AFollowedExtractionAsksAndCountsEveryEntry)
{
	class SlowAsker : public ScriptAsker
	{
	public:
		SlowAsker()
		    : ScriptAsker(std::map<std::string, std::string>{{"a.txt", "replace"}, {"README", "keep both"}})
		{
		}
		norpa_overwrite_answer Ask(const norpa_overwrite_question& q) override
		{
			// Sleeps before the base class takes its lock, so questions from several threads can
			// wait side by side.
			std::this_thread::sleep_for(std::chrono::milliseconds(300));
			return ScriptAsker::Ask(q);
		}
	} asker;
	TNorpaProgress progress;
	ASSERT_EQ(fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, &progress), B_OK);
	EXPECT_EQ(MeltAll(&asker), B_OK);
	// The progress object is local to this test and TearDown clears only the asker, so it is
	// detached here. The extraction above is checked with EXPECT so that a failure still reaches
	// this line.
	fArchiver->Perform(NORPA_PERFORM_SET_PROGRESS, nullptr);
	EXPECT_FALSE(progress.IsCanceled());
	EXPECT_EQ(asker.fAsked.size(), kTaken.size());
	EXPECT_EQ(Dest("a.txt"), Src("a.txt"));
	EXPECT_EQ(Dest("README (2)"), Src("README"));
	EXPECT_EQ(Dest("dir/b.txt"), "user's b\n");
	TNorpaProgress::Snapshot end = progress.Take();
	std::vector<TIndividualInfo> infos;
	ASSERT_EQ(fArchiver->GetAllIndividualInfos(&infos), B_OK);
	// The listing gives the full count, so skipped and kept entries must have been counted as done
	// too.
	EXPECT_EQ(end.entriesDone, infos.size());
}

INSTANTIATE_TEST_SUITE_P(Tools, Overwrite,
                         testing::Values(Format{"tar", "NorpaTar"}, Format{"tar.gz", "NorpaTarGz"},
                                         Format{"zip", "NorpaZip"}),
                         [](const testing::TestParamInfo<Format>& info) {
	                         std::string n = info.param.kind;
	                         // Test names may hold only letters, digits and underscores, so
	                         // "tar.gz" becomes "tar_gz".
	                         std::replace(n.begin(), n.end(), '.', '_');
	                         return n;
                         });

} // namespace
