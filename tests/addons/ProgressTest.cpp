// The real add-on images followed, stopped and asked why they failed, as the host does: a
// progress record filled while they work, a cancel from another thread at random moments,
// and every failure reason made to happen for real.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <File.h>
#include <TNorpaArchiver.h>
#include <TNorpaProgress.h>
#include <image.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "Samples.h"

namespace
{

typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);

const char* const kImages[] = {"NorpaZip", "NorpaTar", "NorpaTarGz", "NorpaReader"};

std::map<std::string, TNorpaArchiver*>& Archivers()
{
	static std::map<std::string, TNorpaArchiver*> archivers;
	return archivers;
}

entry_ref Ref(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

std::string ErrorText(TNorpaArchiver* a)
{
	const char* text = nullptr;
	return a->Perform(NORPA_PERFORM_ERROR_TEXT, &text) == B_OK && text != nullptr ? text : "";
}

norpa_failure FailureOf(TNorpaArchiver* a)
{
	norpa_failure failure;
	EXPECT_EQ(a->Perform(NORPA_PERFORM_FAILURE, &failure), B_OK);
	return failure;
}

// Files of pseudo-random bytes (they do not pack away), count of them, size each, in root.
std::map<std::string, std::string> MakeFiles(const std::string& root, int count, size_t size,
                                             unsigned seed = 1)
{
	std::mt19937_64 random(seed);
	std::map<std::string, std::string> files;
	samples::MakeDirs(root + "/top/inner");
	for (int i = 0; i < count; i++) {
		// Many files spread over folders, as a source tree is.
		std::string folder = count > 100 ? "top/d" + std::to_string(i % 16) + "/" : "";
		if (!folder.empty() && i < 16)
			samples::MakeDirs(root + "/" + folder);
		std::string data(size, '\0');
		for (size_t at = 0; at + 8 <= data.size(); at += 8) {
			uint64_t word = random();
			memcpy(&data[at], &word, 8);
		}
		std::string name = !folder.empty() ? folder + "file-" + std::to_string(i) + ".bin"
		                   : (i % 2 ? "top/inner/file-" : "top/file-") + std::to_string(i) + ".bin";
		samples::WriteFile(root + "/" + name, data);
		files[name] = data;
	}
	return files;
}

// Watches a progress record from its own thread, as the progress window does, keeping
// every snapshot; cancels once the bytes done reach a mark, when given one.
class Watcher
{
public:
	explicit Watcher(TNorpaProgress* progress, uint64 cancelAt = UINT64_MAX)
	    : fProgress(progress), fCancelAt(cancelAt), fThread([this] { Watch(); })
	{
	}
	~Watcher() { Stop(); }
	void Stop()
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
	}
	const std::vector<TNorpaProgress::Snapshot>& Seen() const { return fSeen; }
	bool Canceled() const { return fCanceledAt.time_since_epoch().count() != 0; }
	std::chrono::steady_clock::time_point CanceledAt() const { return fCanceledAt; }

private:
	void Watch()
	{
		while (!fStop) {
			TNorpaProgress::Snapshot now = fProgress->Take();
			if (!Canceled() && now.bytesDone >= fCancelAt) {
				fCanceledAt = std::chrono::steady_clock::now();
				fProgress->Cancel();
			}
			fSeen.push_back(std::move(now));
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		fSeen.push_back(fProgress->Take());
	}

	TNorpaProgress* fProgress;
	uint64 fCancelAt;
	std::atomic<bool> fStop{false};
	std::chrono::steady_clock::time_point fCanceledAt{};
	std::vector<TNorpaProgress::Snapshot> fSeen;
	std::thread fThread;
};

void ExpectRising(const std::vector<TNorpaProgress::Snapshot>& seen)
{
	for (size_t i = 1; i < seen.size(); i++) {
		EXPECT_GE(seen[i].entriesDone, seen[i - 1].entriesDone) << i;
		EXPECT_GE(seen[i].bytesDone, seen[i - 1].bytesDone) << i;
		EXPECT_GE(seen[i].archiveRead, seen[i - 1].archiveRead) << i;
	}
}

// Names a reader or a save leaves only when it is interrupted.
bool IsPartFile(const std::string& path)
{
	std::string leaf = path.substr(path.find_last_of('/') + 1);
	return leaf.find(".norpa-part-") != std::string::npos ||
	       leaf.find(".partial-") != std::string::npos;
}

std::vector<std::string> RegularFiles(const std::string& root)
{
	std::vector<std::string> files;
	for (const std::string& p : samples::AllPaths(root)) {
		struct stat st;
		if (lstat((root + "/" + p).c_str(), &st) == 0 && S_ISREG(st.st_mode))
			files.push_back(p);
	}
	return files;
}

// A tmpfs of its own at path, for a full disk or a read-only folder; unmounted at the end.
class Tmpfs
{
public:
	Tmpfs(const std::string& path, const std::string& options) : fPath(path)
	{
		samples::MakeDirs(path);
		fMounted = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
		fWhy = fMounted ? "" : std::string("mounting a tmpfs was refused: ") + strerror(errno);
	}
	~Tmpfs()
	{
		if (fMounted)
			umount2(fPath.c_str(), MNT_DETACH);
	}
	bool Mounted() const { return fMounted; }
	const std::string& Why() const { return fWhy; }
	// Read-only from here on.
	bool Freeze()
	{
		return mount(nullptr, fPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
	}

private:
	std::string fPath;
	bool fMounted = false;
	std::string fWhy;
};

} // namespace

class Followed : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		for (const char* name : kImages) {
			std::string path = std::string(NORPA_ADDON_DIR) + "/" + name + NORPA_ADDON_SUFFIX;
			image_id image = load_add_on(path.c_str());
			ASSERT_GE(image, 0) << path;
			void* symbol = nullptr;
			ASSERT_EQ(get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol),
			          B_OK);
			TNorpaArchiver* archiver =
			    dynamic_cast<TNorpaArchiver*>(reinterpret_cast<Factory>(symbol)(0, image, 0));
			ASSERT_NE(archiver, nullptr) << name;
			Archivers()[name] = archiver;
		}
	}
	static void TearDownTestSuite()
	{
		for (auto& [name, archiver] : Archivers())
			archiver->Release();
		Archivers().clear();
	}

	TNorpaArchiver* Open(const char* image, const std::string& path, uint32 mode = B_READ_ONLY)
	{
		TNorpaArchiver* a = Archivers()[image];
		entry_ref ref = Ref(path);
		a->SetTo(&ref, mode);
		EXPECT_EQ(a->Perform(NORPA_PERFORM_SET_PROGRESS, &fProgress), B_OK);
		fProgress.Reset();
		return a;
	}
	void TearDown() override
	{
		for (auto& [name, archiver] : Archivers())
			archiver->Perform(NORPA_PERFORM_SET_PROGRESS, nullptr);
	}

	TNorpaProgress fProgress;
};

// Listing, extraction and saving each count up to their totals, never down.
TEST_F(Followed, ProgressRisesToTheTotals)
{
	samples::TempDir dir;
	std::map<std::string, std::string> files = MakeFiles(dir / "in", 24, 256 << 10);
	uint64 bytes = 0;
	for (auto& [name, data] : files)
		bytes += data.size();
	for (auto [image, kind] : {std::pair{"NorpaZip", "zip"}, {"NorpaTar", "tar"},
	                           {"NorpaTarGz", "tar.gz"}}) {
		SCOPED_TRACE(kind);
		std::string archive = dir / (std::string("a.") + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "in", archive));
		struct stat st;
		ASSERT_EQ(stat(archive.c_str(), &st), 0);
		TNorpaArchiver* a = Open(image, archive);

		std::vector<TIndividualInfo> infos;
		{
			Watcher watcher(&fProgress);
			ASSERT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
			watcher.Stop();
			ExpectRising(watcher.Seen());
			EXPECT_EQ(watcher.Seen().back().entriesDone, infos.size());
			EXPECT_EQ(watcher.Seen().back().archiveSize, uint64(st.st_size));
		}
		fProgress.Reset();
		std::string out = dir / (std::string("out-") + kind);
		{
			Watcher watcher(&fProgress);
			ASSERT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
			watcher.Stop();
			ExpectRising(watcher.Seen());
			const TNorpaProgress::Snapshot& end = watcher.Seen().back();
			EXPECT_EQ(end.entriesTotal, infos.size());
			EXPECT_EQ(end.entriesDone, end.entriesTotal);
			EXPECT_EQ(end.bytesTotal, bytes);
			EXPECT_EQ(end.bytesDone, bytes);
			EXPECT_EQ(end.archiveSize, uint64(st.st_size));
			EXPECT_GT(end.archiveRead, 0u);
			EXPECT_LE(end.archiveRead, end.archiveSize);
			EXPECT_FALSE(end.entry.empty());
		}
		for (auto& [name, data] : files)
			EXPECT_EQ(samples::ReadFile(out + "/" + name), data) << name;
	}

	// A save counts the new files' bytes read, entry by entry.
	for (auto [image, suffix] : {std::pair{"NorpaZip", ".zip"}, {"NorpaTarGz", ".tar.gz"}}) {
		SCOPED_TRACE(suffix);
		std::string archive = dir / (std::string("new") + suffix);
		TNorpaArchiver* a = Open(image, archive, B_READ_WRITE | B_CREATE_FILE);
		Watcher watcher(&fProgress);
		std::string top = dir / "in/top";
		ASSERT_EQ(a->Freeze({top.c_str()}, (dir / "in").c_str()), B_OK) << ErrorText(a);
		watcher.Stop();
		ExpectRising(watcher.Seen());
		const TNorpaProgress::Snapshot& end = watcher.Seen().back();
		EXPECT_EQ(end.bytesTotal, bytes);
		EXPECT_EQ(end.bytesDone, bytes);
		EXPECT_EQ(end.entriesDone, end.entriesTotal);
		EXPECT_GE(end.entriesTotal, files.size());
		EXPECT_FALSE(end.entry.empty());
	}
}

// A cancel at a random moment of a large extraction ends it with B_CANCELED: no part file
// is left, every file that is there is whole, and the count of them is told. A compressed
// tar's files appear only once the stream proves sound, so none of them is there.
TEST_F(Followed, CancelledExtractionsKeepOnlyWholeFiles)
{
	samples::TempDir dir;
	// Long enough (a few tenths of a second) for most cancels to land in the middle.
	std::map<std::string, std::string> files = MakeFiles(dir / "in", 1600, 16 << 10, 2);
	uint64 bytes = 0;
	for (auto& [name, data] : files)
		bytes += data.size();
	std::mt19937 random(23);
	for (auto [image, kind] : {std::pair{"NorpaZip", "zip"}, {"NorpaTar", "tar"},
	                           {"NorpaTarGz", "tar.gz"}}) {
		SCOPED_TRACE(kind);
		std::string archive = dir / (std::string("big.") + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "in", archive));
		int canceled = 0;
		for (int round = 0; round < 10; round++) {
			TNorpaArchiver* a = Open(image, archive);
			std::vector<TIndividualInfo> infos;
			ASSERT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
			fProgress.Reset();
			uint64 mark = std::uniform_int_distribution<uint64>(0, bytes * 8 / 10)(random);
			std::string out = dir / ("out-" + std::string(kind) + "-" + std::to_string(round));
			status_t status;
			auto start = std::chrono::steady_clock::now();
			Watcher watcher(&fProgress, mark);
			status = a->MeltAll(out.c_str());
			auto end = std::chrono::steady_clock::now();
			watcher.Stop();
			SCOPED_TRACE("round " + std::to_string(round) + ", cancelled at byte " +
			             std::to_string(mark));
			std::vector<std::string> whole = RegularFiles(out);
			for (const std::string& p : samples::AllPaths(out))
				EXPECT_FALSE(IsPartFile(p)) << p;
			for (const std::string& p : whole)
				EXPECT_EQ(samples::ReadFile(out + "/" + p), files[p]) << p;
			if (status == B_OK) {
				// The reader answered before the host saw the cancel: then it is all there.
				EXPECT_EQ(whole.size(), files.size());
				continue;
			}
			canceled++;
			ASSERT_EQ(status, B_CANCELED) << ErrorText(a);
			norpa_failure failure = FailureOf(a);
			EXPECT_EQ(failure.reason, NORPA_REASON_CANCELED);
			// Folders count as written entries too. (A compressed tar's files are all put in
			// place at its end, so a cancel finds none of them there or, as it lands in that
			// moment, whole ones.)
			EXPECT_GE(failure.entriesWritten, whole.size());
			EXPECT_LE(failure.entriesWritten, samples::AllPaths(out).size());
			// A last guard only; the latency is measured in bench/.
			EXPECT_LT(end - std::max(start, watcher.CanceledAt()), std::chrono::seconds(5));
		}
		EXPECT_GE(canceled, 5) << "most marks lie before the end";
	}
}

// A cancel at a random moment of a save leaves the old archive byte for byte as it was, and
// no temporary file beside it.
TEST_F(Followed, CancelledSavesLeaveTheOldArchive)
{
	samples::TempDir dir;
	MakeFiles(dir / "old", 3, 64 << 10, 3);
	std::map<std::string, std::string> files = MakeFiles(dir / "in", 16, 1 << 20, 4);
	uint64 bytes = 0;
	for (auto& [name, data] : files)
		bytes += data.size();
	std::mt19937 random(29);
	for (auto [image, kind, check] :
	     {std::tuple{"NorpaZip", "zip", std::vector<std::string>{"unzip", "-tq"}},
	      {"NorpaTarGz", "tar.gz", std::vector<std::string>{"tar", "-tzf"}}}) {
		SCOPED_TRACE(kind);
		samples::MakeDirs(dir / kind);
		std::string archive = dir / (std::string(kind) + "/saved." + kind);
		ASSERT_TRUE(samples::MakeToolArchive(kind, dir / "old", archive));
		const std::string before = samples::ReadFile(archive);
		int canceled = 0;
		for (int round = 0; round < 10; round++) {
			TNorpaArchiver* a = Open(image, archive, B_READ_WRITE);
			uint64 mark = std::uniform_int_distribution<uint64>(0, bytes * 9 / 10)(random);
			SCOPED_TRACE("round " + std::to_string(round) + ", cancelled at byte " +
			             std::to_string(mark));
			Watcher watcher(&fProgress, mark);
			std::string top = dir / "in/top";
			status_t status = a->Freeze({top.c_str()}, (dir / "in").c_str());
			watcher.Stop();
			if (status == B_OK)
				break; // saved whole before the cancel came: the rounds after add nothing
			canceled++;
			EXPECT_EQ(status, B_CANCELED) << ErrorText(a);
			EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_CANCELED);
			EXPECT_TRUE(samples::ReadFile(archive) == before) << "the old archive changed";
			EXPECT_EQ(samples::AllPaths(dir / kind),
			          std::vector<std::string>{std::string("saved.") + kind});
			std::vector<std::string> argv = check;
			argv.push_back(archive);
			std::string said;
			EXPECT_EQ(samples::Run(argv, "", &said), 0) << said;
		}
		EXPECT_GE(canceled, 5);
	}
}

// Each reason a failure has, made to happen for real, is told through NORPA_PERFORM_FAILURE.
TEST_F(Followed, FailuresSayWhy)
{
	samples::TempDir dir;
	// Damage at a known entry: a byte of its stored data changed, so its CRC fails.
	samples::MakeDirs(dir / "d");
	samples::WriteFile(dir / "d/first.txt", std::string(4000, 'a'));
	samples::WriteFile(dir / "d/second.txt", std::string(4000, 'b'));
	ASSERT_EQ(samples::Run({"zip", "-q", "-0", "-X", "damaged.zip", "first.txt", "second.txt"},
	                       dir / "d"),
	          0);
	std::string damaged = samples::ReadFile(dir / "d/damaged.zip");
	size_t at = damaged.find(std::string(64, 'b'));
	ASSERT_NE(at, std::string::npos);
	damaged[at + 100] = 'c';
	samples::WriteFile(dir / "damaged.zip", damaged);
	TNorpaArchiver* a = Open("NorpaZip", dir / "damaged.zip");
	EXPECT_NE(a->MeltAll((dir / "out-damaged").c_str()), B_OK);
	norpa_failure failure = FailureOf(a);
	EXPECT_EQ(failure.reason, NORPA_REASON_DAMAGED) << ErrorText(a);
	EXPECT_STREQ(failure.entry, "second.txt");
	EXPECT_EQ(failure.entriesWritten, 1u);

	// A bomb: entries that share one deflated kernel.
	samples::MakeOverlapZip(dir / "overlap.zip", 500, 1 << 20);
	a = Open("NorpaZip", dir / "overlap.zip");
	EXPECT_NE(a->MeltAll((dir / "out-bomb").c_str()), B_OK);
	EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_BOMB) << ErrorText(a);

	// A listing beyond the host's bounds.
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "d", dir / "two.zip"));
	setenv("NORPA_LIST_MAX_ENTRIES", "1", 1);
	a = Open("NorpaZip", dir / "two.zip");
	std::vector<TIndividualInfo> infos;
	EXPECT_EQ(a->GetAllIndividualInfos(&infos), NORPA_LISTING_TOO_LARGE);
	unsetenv("NORPA_LIST_MAX_ENTRIES");
	EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_TOO_LARGE);

	// A sound call says nothing of the failure before it.
	EXPECT_EQ(a->GetAllIndividualInfos(&infos), B_OK);
	EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_UNKNOWN);
}

// A folder that refuses writing, for an extraction into it and a save beside it.
TEST_F(Followed, ReadOnlyFoldersSayNoPermission)
{
	samples::TempDir dir;
	std::map<std::string, std::string> files = MakeFiles(dir / "in", 2, 4096, 5);
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "in", dir / "a.zip"));
	Tmpfs folder(dir / "ro", "size=4m");
	if (!folder.Mounted())
		GTEST_SKIP() << folder.Why();
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "in", dir / "ro/kept.zip"));
	const std::string before = samples::ReadFile(dir / "ro/kept.zip");
	ASSERT_TRUE(folder.Freeze()) << strerror(errno);

	// Into the folder itself (it opens, nothing can be made in it), and below it.
	for (std::string dest : {dir / "ro", dir / "ro/new"}) {
		SCOPED_TRACE(dest);
		TNorpaArchiver* a = Open("NorpaZip", dir / "a.zip");
		EXPECT_NE(a->MeltAll(dest.c_str()), B_OK);
		norpa_failure failure = FailureOf(a);
		EXPECT_EQ(failure.reason, NORPA_REASON_NO_PERMISSION) << ErrorText(a);
		EXPECT_EQ(failure.entriesWritten, 0u);
	}
	TNorpaArchiver* a = Open("NorpaZip", dir / "ro/kept.zip", B_READ_WRITE);
	std::string top = dir / "in/top";
	EXPECT_NE(a->Freeze({top.c_str()}, (dir / "in").c_str()), B_OK);
	EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_NO_PERMISSION) << ErrorText(a);
	EXPECT_TRUE(samples::ReadFile(dir / "ro/kept.zip") == before);
}

// A disk that fills up: the count of whole entries written and of those not written, and a
// save that leaves the old archive as it was.
TEST_F(Followed, AFullDiskSaysWhatWasWritten)
{
	samples::TempDir dir;
	std::map<std::string, std::string> files = MakeFiles(dir / "in", 6, 700 << 10, 6);
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "in", dir / "a.zip"));
	ASSERT_TRUE(samples::MakeToolArchive("tar", dir / "in", dir / "a.tar"));
	Tmpfs disk(dir / "small", "size=2m");
	if (!disk.Mounted())
		GTEST_SKIP() << disk.Why();
	for (auto [image, file] : {std::pair{"NorpaZip", "a.zip"}, {"NorpaTar", "a.tar"}}) {
		SCOPED_TRACE(file);
		std::string out = dir / (std::string("small/") + file);
		TNorpaArchiver* a = Open(image, dir / file);
		std::vector<TIndividualInfo> infos;
		ASSERT_EQ(a->GetAllIndividualInfos(&infos), B_OK);
		EXPECT_NE(a->MeltAll(out.c_str()), B_OK);
		norpa_failure failure = FailureOf(a);
		EXPECT_EQ(failure.reason, NORPA_REASON_DISK_FULL) << ErrorText(a);
		std::vector<std::string> whole = RegularFiles(out);
		EXPECT_GE(whole.size(), 1u);
		EXPECT_LT(whole.size(), files.size());
		for (const std::string& p : whole)
			EXPECT_EQ(samples::ReadFile(out + "/" + p), files[p]) << p;
		EXPECT_GE(failure.entriesWritten, whole.size());
		EXPECT_EQ(failure.entriesWritten + failure.entriesNotWritten, infos.size());
		EXPECT_GE(failure.entriesNotWritten, files.size() - whole.size());
		samples::Run({"rm", "-rf", out});
	}

	// A save that does not fit, beside a small archive that does.
	MakeFiles(dir / "tiny", 1, 1024, 7);
	ASSERT_TRUE(samples::MakeToolArchive("zip", dir / "tiny", dir / "small/old.zip"));
	const std::string before = samples::ReadFile(dir / "small/old.zip");
	TNorpaArchiver* a = Open("NorpaZip", dir / "small/old.zip", B_READ_WRITE);
	std::string top = dir / "in/top";
	EXPECT_NE(a->Freeze({top.c_str()}, (dir / "in").c_str()), B_OK);
	EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_DISK_FULL) << ErrorText(a);
	EXPECT_TRUE(samples::ReadFile(dir / "small/old.zip") == before);
	EXPECT_EQ(samples::AllPaths(dir / "small"), std::vector<std::string>{"old.zip"});
}

// A cancelled listing leaves nothing, and a cancel before a call begins stops it at once.
TEST_F(Followed, CancelledListingsLeaveNothing)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "in");
	for (int i = 0; i < 3000; i++)
		samples::WriteFile(dir / ("in/f" + std::to_string(i)), "x");
	ASSERT_TRUE(samples::MakeToolArchive("tar.gz", dir / "in", dir / "many.tar.gz"));
	std::mt19937 random(31);
	for (int round = 0; round < 10; round++) {
		TNorpaArchiver* a = Open("NorpaTarGz", dir / "many.tar.gz");
		std::vector<TIndividualInfo> infos;
		fProgress.Reset();
		uint64 mark = std::uniform_int_distribution<uint64>(0, 2500)(random);
		std::atomic<bool> stop{false};
		std::thread canceller([&] {
			while (!stop && fProgress.Take().entriesDone < mark)
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			fProgress.Cancel();
		});
		status_t status = a->GetAllIndividualInfos(&infos);
		stop = true;
		canceller.join();
		if (status == B_OK)
			continue;
		EXPECT_EQ(status, B_CANCELED);
		EXPECT_TRUE(infos.empty());
		EXPECT_EQ(FailureOf(a).reason, NORPA_REASON_CANCELED);
	}
	TNorpaArchiver* a = Open("NorpaTarGz", dir / "many.tar.gz");
	fProgress.Cancel();
	EXPECT_EQ(a->MeltAll((dir / "never").c_str()), B_CANCELED);
	struct stat st;
	EXPECT_NE(stat((dir / "never").c_str(), &st), 0) << "nothing is made once cancelled";
}
