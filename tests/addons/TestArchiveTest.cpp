// "Test archive" through the real add-on images: archives made by the real tools, sound, with a
// byte of one entry's data flipped, cut short, encrypted, and a test cancelled half-way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <TNorpaArchiver.h>
#include <TNorpaPasswordAsker.h>
#include <TNorpaProgress.h>
#include <image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "Samples.h"

namespace
{

typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);

const char kPassword[] = "test me 42";

std::map<std::string, TNorpaArchiver*>& Archivers()
{
	static std::map<std::string, TNorpaArchiver*> archivers;
	return archivers;
}

std::string SevenZip()
{
	return samples::Have("7zz") ? "7zz" : "7z";
}

std::string Noise(size_t size, unsigned seed)
{
	std::mt19937_64 random(seed);
	std::string data(size, '\0');
	for (size_t at = 0; at + 8 <= size; at += 8) {
		uint64_t word = random();
		memcpy(&data[at], &word, 8);
	}
	return data;
}

// Files that do not pack away, so each one's bytes lie in the archive as they are (zip and
// deflate store them, LZMA2 keeps them in stored chunks) and can be damaged on purpose.
std::map<std::string, std::string> MakeFiles(const std::string& root)
{
	std::map<std::string, std::string> files = {
	    {"a.bin", Noise(96 << 10, 1)},
	    {"sub/b.bin", Noise(96 << 10, 2)},
	    {"sub/c.bin", Noise(96 << 10, 3)},
	    {"d.txt", "plain text\n"},
	};
	samples::MakeDirs(root + "/sub");
	for (auto& [name, data] : files)
		samples::WriteFile(root + "/" + name, data);
	return files;
}

class Asker : public TNorpaPasswordAsker
{
public:
	norpa_password_answer Ask(const char*, bool wasWrong, char* password, size_t size) override
	{
		asked++;
		if (wasWrong || strlen(kPassword) >= size)
			return NORPA_PASSWORD_CANCELED;
		strcpy(password, kPassword);
		return NORPA_PASSWORD_ANSWERED;
	}
	int asked = 0;
};

struct Kind {
	const char* label;
	const char* image;
	std::vector<std::string> command; // run in the tree, the archive and "." follow
	bool perEntry;                    // checks per entry and goes on after a damaged one
	bool encrypted;
	const char* suffix;
};

std::vector<Kind> Kinds()
{
	std::string z = SevenZip();
	std::string p = kPassword;
	return {
	    {"zip", "NorpaZip", {"zip", "-q", "-r"}, true, false, ".zip"},
	    {"zip -P", "NorpaZip", {"zip", "-q", "-r", "-P", p}, true, true, ".zip"},
	    {"7z -tzip AES-256",
	     "NorpaZip",
	     {z, "a", "-bd", "-tzip", "-mem=AES256", "-p" + p},
	     true,
	     true,
	     ".zip"},
	    {"7z solid", "NorpaSevenZip", {z, "a", "-bd", "-t7z"}, false, false, ".7z"},
	    {"7z not solid", "NorpaSevenZip", {z, "a", "-bd", "-t7z", "-ms=off"}, true, false, ".7z"},
	    {"7z AES",
	     "NorpaSevenZip",
	     {z, "a", "-bd", "-t7z", "-mhe=on", "-p" + p},
	     false,
	     true,
	     ".7z"},
	    {"tar.gz", "NorpaTarGz", {"bsdtar", "-czf"}, false, false, ".tar.gz"},
	    {"tar.xz", "NorpaTarXz", {"bsdtar", "-cJf"}, false, false, ".tar.xz"},
	    // GNU tar has zstd keep a checksum; bsdtar's frames have none, nothing could be found.
	    {"tar.zst", "NorpaTarZst", {"tar", "--zstd", "-cf"}, false, false, ".tar.zst"},
	};
}

bool Make(const Kind& kind, const std::string& tree, const std::string& out)
{
	std::vector<std::string> argv = kind.command;
	argv.push_back(out);
	argv.push_back(".");
	if (kind.command[0] == "zip" || kind.command[0] == SevenZip()) {
		argv.pop_back();
		argv.insert(argv.end(), {"a.bin", "sub", "d.txt"});
	}
	return samples::Run(argv, tree) == 0;
}

// Flips one byte in the middle of where name's data lies in the file: found by its bytes
// where they lie in the clear, else (encrypted) by its zip local header.
bool Damage(const std::string& archive, const std::string& name, const std::string& data)
{
	std::string bytes = samples::ReadFile(archive);
	size_t at = bytes.find(data.substr(data.size() / 2, 64));
	if (at == std::string::npos) {
		size_t header = bytes.find(name);
		while (header != std::string::npos &&
		       (header < 30 || bytes.compare(header - 30, 4, "PK\3\4") != 0))
			header = bytes.find(name, header + 1);
		if (header != std::string::npos) {
			uint16_t extra;
			uint32_t packed;
			memcpy(&extra, &bytes[header - 2], 2);
			memcpy(&packed, &bytes[header - 12], 4);
			at = header + name.size() + extra + packed / 2;
		} else // encrypted and no zip (a 7z): its packed streams fill the middle of the file
			at = bytes.size() / 2;
	}
	if (at >= bytes.size())
		return false;
	bytes[at] ^= 0x5a;
	samples::WriteFile(archive, bytes);
	return true;
}

std::string ErrorText(TNorpaArchiver* a)
{
	const char* text = nullptr;
	return a->Perform(NORPA_PERFORM_ERROR_TEXT, &text) == B_OK && text != nullptr ? text : "";
}

std::set<std::string> Named(const norpa_test_result& result)
{
	std::set<std::string> names;
	for (const norpa_test_damage& d : result.damaged)
		names.insert(d.entry);
	return names;
}

std::string Said(const norpa_test_result& result)
{
	std::string said;
	for (const norpa_test_damage& d : result.damaged)
		said += "[" + d.entry + ": " + d.reason + "] ";
	return said;
}

// Every path below root with its size and time: what a test must leave as it was.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
	return samples::ReadTree(root, true);
}

} // namespace

class Tested : public testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		for (const char* name : {"NorpaZip", "NorpaSevenZip", "NorpaTarGz", "NorpaTarXz",
		                         "NorpaTarZst", "NorpaReader"}) {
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
	void TearDown() override
	{
		for (auto& [name, archiver] : Archivers()) {
			archiver->Perform(NORPA_PERFORM_SET_PROGRESS, nullptr);
			archiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, nullptr);
			archiver->Unset();
		}
	}

	// Lists (as the window does first) and tests.
	status_t Test(const char* image, const std::string& path, norpa_test_result* result,
	              Asker* asker = nullptr)
	{
		TNorpaArchiver* a = Archivers()[image];
		entry_ref ref;
		EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
		a->SetTo(&ref, B_READ_ONLY);
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, asker);
		std::vector<TIndividualInfo> infos;
		a->GetAllIndividualInfos(&infos);
		status_t status = a->Perform(NORPA_PERFORM_TEST, result);
		fError = ErrorText(a);
		return status;
	}

	std::string fError;
};

// Sound archives test without a word; one flipped byte names its entry, and a format that
// checks each entry names that one alone and goes on to test the others. Nothing is written.
TEST_F(Tested, SoundArchivesPassAndADamagedEntryIsNamed)
{
	samples::TempDir dir;
	std::map<std::string, std::string> files = MakeFiles(dir / "tree");
	for (const Kind& kind : Kinds()) {
		SCOPED_TRACE(kind.label);
		if (!samples::Have(kind.command[0]))
			continue;
		std::string sound =
		    dir / (std::string("sound-") + std::to_string(&kind - &Kinds()[0]) + kind.suffix);
		ASSERT_TRUE(Make(kind, dir / "tree", sound));
		std::string damaged = sound + ".damaged" + kind.suffix;
		samples::WriteFile(damaged, samples::ReadFile(sound));
		ASSERT_TRUE(Damage(damaged, "sub/b.bin", files["sub/b.bin"]));
		std::map<std::string, std::string> before = Snapshot(dir.Path());

		Asker asker;
		norpa_test_result result;
		ASSERT_EQ(Test(kind.image, sound, &result, &asker), B_OK) << fError;
		EXPECT_TRUE(result.complete);
		EXPECT_EQ(result.damagedCount, 0u) << Said(result);
		EXPECT_TRUE(result.damaged.empty());
		// The files and the folder (a tar of "." holds "." too, which is not an entry).
		EXPECT_GE(result.entriesTested, files.size() + 1);
		EXPECT_EQ(asker.asked, kind.encrypted ? 1 : 0);

		norpa_test_result bad;
		ASSERT_EQ(Test(kind.image, damaged, &bad, &asker), B_OK) << fError;
		EXPECT_GE(bad.damagedCount, 1u) << "a flipped byte went unnoticed";
		EXPECT_EQ(bad.damagedCount, bad.damaged.size());
		std::set<std::string> named = Named(bad);
		// What comes before the damage is never blamed.
		EXPECT_EQ(named.count("a.bin"), 0u) << Said(bad);
		EXPECT_EQ(named.count("d.txt"), 0u) << Said(bad);
		for (const norpa_test_damage& d : bad.damaged)
			EXPECT_FALSE(d.reason.empty()) << d.entry;
		if (kind.perEntry) {
			EXPECT_EQ(named, std::set<std::string>{"sub/b.bin"}) << Said(bad);
			EXPECT_TRUE(bad.complete);
			EXPECT_EQ(bad.entriesTested, result.entriesTested);
		} else
			EXPECT_TRUE(named.count("sub/b.bin") != 0 || named.count("") != 0) << Said(bad);

		EXPECT_EQ(samples::TreeDiff(before, Snapshot(dir.Path())), "");
	}
}

// RAR (crafted as rar writes it; no rar tool here): sound, and cut inside its file's data.
// libarchive does not check a stored file's CRC, so a flipped byte there is not found.
TEST_F(Tested, ARarCutShortNamesItsFile)
{
	samples::TempDir dir;
	std::string data = Noise(20000, 7);
	for (int version : {4, 5}) {
		SCOPED_TRACE(version);
		std::string rar = dir / ("v" + std::to_string(version) + ".rar");
		if (version == 4)
			samples::MakeRar4(rar, "inner.bin", data);
		else
			samples::MakeRar5(rar, "inner.bin", data);
		norpa_test_result result;
		ASSERT_EQ(Test("NorpaReader", rar, &result), B_OK) << fError;
		EXPECT_EQ(result.damagedCount, 0u) << Said(result);
		EXPECT_EQ(result.entriesTested, 1u);
		std::string bytes = samples::ReadFile(rar);
		samples::WriteFile(rar, bytes.substr(0, bytes.size() / 2));
		ASSERT_EQ(Test("NorpaReader", rar, &result), B_OK) << fError;
		EXPECT_EQ(Named(result).count("inner.bin"), 1u) << Said(result);
		EXPECT_FALSE(result.complete);
	}
}

// Cut short: the entries before the cut are tested, the damage is told, and the test says it
// could not reach the end.
TEST_F(Tested, ATruncatedArchiveSaysItIsIncomplete)
{
	samples::TempDir dir;
	MakeFiles(dir / "tree");
	for (const Kind& kind : Kinds()) {
		SCOPED_TRACE(kind.label);
		if (kind.encrypted || !samples::Have(kind.command[0]))
			continue;
		std::string archive =
		    dir / (std::string("cut-") + std::to_string(&kind - &Kinds()[0]) + kind.suffix);
		ASSERT_TRUE(Make(kind, dir / "tree", archive));
		std::string bytes = samples::ReadFile(archive);
		samples::WriteFile(archive, bytes.substr(0, bytes.size() * 6 / 10));
		norpa_test_result result;
		status_t status = Test(kind.image, archive, &result);
		ASSERT_EQ(status, B_OK) << fError;
		EXPECT_FALSE(result.complete) << Said(result);
		EXPECT_GE(result.damagedCount, 1u);
		EXPECT_EQ(Named(result).count("a.bin"), 0u) << Said(result);
	}
}

// A cancel half-way through a large test ends it soon, as B_CANCELED, and says so.
TEST_F(Tested, ACancelStopsSoonAndSaysCanceled)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree");
	for (int i = 0; i < 12; i++)
		samples::WriteFile(dir / ("tree/f" + std::to_string(i)), Noise(16 << 20, 10 + i));
	std::string zip = dir / "large.zip";
	ASSERT_EQ(samples::Run({"zip", "-q", "-0", "-r", zip, "."}, dir / "tree"), 0);
	TNorpaProgress progress;
	TNorpaArchiver* a = Archivers()["NorpaZip"];
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PROGRESS, &progress), B_OK);

	// On a loaded machine the watcher may look only after the reader is through; then the
	// cancel came too late to show that it stops the work, and it is tried again.
	for (int attempt = 0; attempt < 5; attempt++) {
		progress.Reset();
		std::atomic<bool> stop{false};
		std::chrono::steady_clock::time_point canceledAt{};
		std::thread watcher([&] {
			while (!stop) {
				if (progress.Take().bytesDone >= (24u << 20)) {
					canceledAt = std::chrono::steady_clock::now();
					progress.Cancel();
					return;
				}
				std::this_thread::sleep_for(std::chrono::microseconds(500));
			}
		});
		norpa_test_result result;
		status_t status = Test("NorpaZip", zip, &result);
		auto ended = std::chrono::steady_clock::now();
		stop = true;
		watcher.join();
		if (canceledAt.time_since_epoch().count() == 0 || result.entriesTested == 12)
			continue;
		EXPECT_EQ(status, B_CANCELED) << fError;
		EXPECT_FALSE(result.complete);
		EXPECT_LT(result.entriesTested, 12u);
		norpa_failure failure;
		ASSERT_EQ(a->Perform(NORPA_PERFORM_FAILURE, &failure), B_OK);
		EXPECT_EQ(failure.reason, NORPA_REASON_CANCELED);
		// Within a few of the host's looks (20 ms each), however loaded the machine.
		EXPECT_LT(std::chrono::duration<double>(ended - canceledAt).count(), 3.0);
		return;
	}
	GTEST_SKIP() << "every test ended before its cancel came";
}

// An encrypted archive without an asker (or a cancelled question) is not tested, and says why.
TEST_F(Tested, NoPasswordNoTest)
{
	samples::TempDir dir;
	MakeFiles(dir / "tree");
	std::string zip = dir / "locked.zip";
	ASSERT_EQ(samples::Run({"zip", "-q", "-r", "-P", kPassword, zip, "a.bin", "sub"}, dir / "tree"),
	          0);
	norpa_test_result result;
	EXPECT_NE(Test("NorpaZip", zip, &result), B_OK);
	norpa_failure failure;
	ASSERT_EQ(Archivers()["NorpaZip"]->Perform(NORPA_PERFORM_FAILURE, &failure), B_OK);
	EXPECT_EQ(failure.reason, NORPA_REASON_PASSWORD_NEEDED);
}

// Damage found on many threads at once (a zip's entries are read in parallel): every damaged
// entry is counted, the list stops at its bound, and no sound entry is blamed.
TEST_F(Tested, ManyDamagedEntriesAreCountedAndTheListIsBounded)
{
	samples::TempDir dir;
	samples::MakeDirs(dir / "tree");
	const int kFiles = 1600, kDamaged = 1200;
	std::vector<std::string> datas;
	for (int i = 0; i < kFiles; i++) {
		datas.push_back(Noise(1024, unsigned(1000 + i)));
		samples::WriteFile(dir / ("tree/f" + std::to_string(10000 + i)), datas.back());
	}
	std::string zip = dir / "many.zip";
	ASSERT_EQ(samples::Run({"zip", "-q", "-0", "-r", zip, "."}, dir / "tree"), 0);
	std::string bytes = samples::ReadFile(zip);
	std::set<std::string> damaged;
	for (int i = 0; i < kDamaged; i++) {
		const std::string& data = datas[size_t(i) * kFiles / kDamaged];
		size_t at = bytes.find(data.substr(512, 64));
		ASSERT_NE(at, std::string::npos);
		bytes[at] ^= 0x5a;
		damaged.insert("f" + std::to_string(10000 + size_t(i) * kFiles / kDamaged));
	}
	samples::WriteFile(zip, bytes);
	norpa_test_result result;
	ASSERT_EQ(Test("NorpaZip", zip, &result), B_OK) << fError;
	EXPECT_TRUE(result.complete);
	EXPECT_EQ(result.entriesTested, uint64(kFiles));
	EXPECT_EQ(result.damagedCount, uint64(kDamaged));
	ASSERT_EQ(result.damaged.size(), size_t(NORPA_TEST_DAMAGE_LISTED));
	std::set<std::string> named = Named(result);
	EXPECT_EQ(named.size(), result.damaged.size());
	for (const std::string& name : named)
		EXPECT_EQ(damaged.count(name), 1u) << name;
}
