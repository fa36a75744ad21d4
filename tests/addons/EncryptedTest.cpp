// Encrypted archives made by the real tools, through the real add-on images: the password
// is asked of a scripted asker, over the reader's socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Entry.h>
#include <TNorpaArchiver.h>
#include <TNorpaPasswordAsker.h>
#include <TNorpaProgress.h>
#include <image.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Samples.h"

namespace
{

// The signature of make_nth_translator, which SetUpTestSuite looks up by name in each add-on
// image.
typedef BTranslator* (*Factory)(int32, image_id, uint32, ...);
const char kCancel[] = "\x18cancel";
// 7-Zip takes only ASCII passwords for zips; 7z archives get one beyond it (UTF-16 there).
const char kPassword[] = "open sesame!42";
const char kWidePassword[] = "sésame 秘密";

// Answers from its script, one line a question, and remembers what it was asked.
class ScriptedAsker : public TNorpaPasswordAsker
{
public:
	// Give the script just as many answers as the test expects questions. One question more is
	// answered with a cancel, so an unexpected second question makes the operation fail.
	explicit ScriptedAsker(std::vector<std::string> script) : fScript(std::move(script)) {}
	norpa_password_answer Ask(const char* name, bool wasWrong, char* password, size_t size) override
	{
		// Noted before an answer is chosen, so cancelled questions and those beyond the script
		// count too. Tests rely on asked.size() as the number of questions.
		asked.push_back({name, wasWrong});
		if (fNext >= fScript.size() || fScript[fNext] == kCancel) {
			fNext++;
			return NORPA_PASSWORD_CANCELED;
		}
		const std::string& answer = fScript[fNext++];
		// The buffer must also take the closing zero: the 14 letters of kPassword need a size of
		// at least 15. An answer that does not fit cancels, as a shortened password would look
		// like a wrong one.
		if (answer.size() >= size)
			return NORPA_PASSWORD_CANCELED;
		memcpy(password, answer.c_str(), answer.size() + 1);
		return NORPA_PASSWORD_ANSWERED;
	}
	// A new password: the same script, the question noted as "new".
	norpa_password_answer AskNew(const char* archiveName, char* password, size_t size) override
	{
		// The question lands in both lists, since Ask notes it again. One new password therefore
		// gives askedNew.size() 1 and asked.size() 1.
		askedNew.push_back(archiveName);
		return Ask(archiveName, false, password, size);
	}
	// The name the question was about, and whether it followed a wrong answer.
	std::vector<std::pair<std::string, bool>> asked;
	std::vector<std::string> askedNew;

private:
	std::vector<std::string> fScript;
	size_t fNext = 0;
};

// One archiver for each image name, shared by the tests of the suite. SetUpTestSuite fills the map
// and TearDownTestSuite releases what is in it, so a state set on an archiver lasts until TearDown
// or the test itself undoes it.
std::map<std::string, TNorpaArchiver*>& Archivers()
{
	static std::map<std::string, TNorpaArchiver*> archivers;
	return archivers;
}

// The image must be one that SetUpTestSuite loaded, as an unknown name would add a null pointer to
// the map. EXPECT is used because ASSERT cannot return from a function that has a value to give.
TNorpaArchiver* Open(const char* image, const std::string& path)
{
	TNorpaArchiver* a = Archivers()[image];
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK);
	EXPECT_EQ(a->SetTo(&ref, B_READ_ONLY), B_OK);
	return a;
}

// Gives an empty string if there is no text to be had, so it can be streamed into a failure
// message at any time.
std::string ErrorText(TNorpaArchiver* a)
{
	const char* text = nullptr;
	return a->Perform(NORPA_PERFORM_ERROR_TEXT, &text) == B_OK && text != nullptr ? text : "";
}

norpa_failure Failure(TNorpaArchiver* a)
{
	norpa_failure failure;
	EXPECT_EQ(a->Perform(NORPA_PERFORM_FAILURE, &failure), B_OK);
	return failure;
}

// Prefers 7zz and falls back to 7z, so one of the two must be installed for these tests.
std::string SevenZip()
{
	return samples::Have("7zz") ? "7zz" : "7z";
}

// The tree the tests encrypt: the sample tree, a long Japanese name and a deeper folder.
std::string MakeTree(const samples::TempDir& dir)
{
	std::string tree = dir / "tree";
	samples::MakeSampleTree(tree, false);
	// Twenty times 12 bytes of UTF-8 make 240, and ".txt" makes 244. That is close to the 255
	// bytes a name may have on common file systems.
	std::string longName;
	for (int i = 0; i < 20; i++)
		longName += "長い名前";
	samples::MakeDirs(tree + "/深い/フォルダ/の/中");
	samples::WriteFile(tree + "/深い/フォルダ/の/中/" + longName + ".txt", "奥\n");
	std::string big;
	// Nearly 1.5 MB of numbers that repeat after 10007 steps. The cast is needed: 299999 times
	// 7919 is about 2.4 billion, more than a 32-bit int holds.
	for (int i = 0; i < 300000; i++)
		big += std::to_string(uint64_t(i) * 7919 % 10007) + ",";
	samples::WriteFile(tree + "/深い/big.csv", big);
	return tree;
}

// Top level names relative to tree, folders included. The archiving tools are run inside tree with
// these names, so the entries carry no leading path.
std::vector<std::string> Top(const std::string& tree)
{
	std::vector<std::string> top;
	for (const auto& [path, what] : samples::ReadTree(tree))
		if (path.find('/') == std::string::npos)
			top.push_back(path);
	return top;
}

// An archive of tree by the real tool; args go between the command and the archive.
void Make(const std::vector<std::string>& command, const std::string& tree, const std::string& out)
{
	// The command must be complete up to the archive's name: out is appended next and the names to
	// pack after it. A failed ASSERT in here leaves just this helper, and the calling test runs
	// on.
	std::vector<std::string> argv = command;
	argv.push_back(out);
	for (const std::string& t : Top(tree))
		argv.push_back(t);
	ASSERT_EQ(samples::Run(argv, tree), 0) << command[0];
}

// The reference the tests compare with: the tool extracts the archive into dest, and the result is
// read back in the form ReadTree gives for our own output. Use a fresh dest, as files already in
// it would be counted in.
std::map<std::string, std::string> ToolTree(const std::string& archive, const std::string& password,
                                            const std::string& dest)
{
	samples::MakeDirs(dest);
	EXPECT_EQ(samples::Run({SevenZip(), "x", "-bd", "-y", "-p" + password, "-o" + dest, archive}),
	          0);
	return samples::ReadTree(dest);
}

} // namespace

class Encrypted : public testing::Test
{
protected:
	// Runs once before the first test of the suite. It loads the add-ons as a program would, by
	// path and by symbol, so the tests go through the built images and not through code linked
	// into the test.
	static void SetUpTestSuite()
	{
		for (const char* name :
		     {"NorpaZip", "NorpaZipAes", "NorpaSevenZip", "NorpaSevenZipAes", "NorpaReader"}) {
			std::string path = std::string(NORPA_ADDON_DIR) + "/" + name + NORPA_ADDON_SUFFIX;
			image_id image = load_add_on(path.c_str());
			ASSERT_GE(image, 0) << path;
			void* symbol = nullptr;
			ASSERT_EQ(get_image_symbol(image, "make_nth_translator", B_SYMBOL_TYPE_TEXT, &symbol),
			          B_OK);
			// Asks for translator 0 of the image. The cast below gives null for a translator that
			// is not a TNorpaArchiver, which the assertion after it catches.
			BTranslator* translator = reinterpret_cast<Factory>(symbol)(0, image, 0);
			Archivers()[name] = dynamic_cast<TNorpaArchiver*>(translator);
			ASSERT_NE(Archivers()[name], nullptr);
		}
	}
	static void TearDownTestSuite()
	{
		// Releases the one reference this suite holds on each archiver, then empties the map so no
		// released pointer can be found in it.
		for (auto& [name, archiver] : Archivers())
			archiver->Release();
		Archivers().clear();
	}
	void TearDown() override
	{
		// The archivers outlive the test, but its asker was a local variable and is already gone.
		// The pointer is therefore taken back before Unset lets go of the archive.
		for (auto& [name, archiver] : Archivers()) {
			archiver->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, nullptr);
			archiver->Unset();
		}
	}
};

struct Kind {
	const char* label;
	const char* image;
	std::vector<std::string> command; // the password follows the last "-p" or "-P"
	const char* method;               // what a deflated entry lists as its method
};

// Traditional zip encryption from two different tools, and AES in two key lengths. zip takes the
// password as an argument of its own, while 7z wants it joined to -p.
static std::vector<Kind> Kinds()
{
	std::string p = kPassword;
	std::string z = SevenZip();
	return {
	    {"zip -P (traditional)", "NorpaZip", {"zip", "-q", "-r", "-P", p}, "Deflate (encrypted)"},
	    {"7z -tzip ZipCrypto",
	     "NorpaZip",
	     {z, "a", "-bd", "-tzip", "-p" + p},
	     "Deflate (encrypted)"},
	    {"7z -tzip AES-256",
	     "NorpaZip",
	     {z, "a", "-bd", "-tzip", "-mem=AES256", "-p" + p},
	     "Deflate (AES-256)"},
	    {"7z -tzip AES-128",
	     "NorpaZip",
	     {z, "a", "-bd", "-tzip", "-mem=AES128", "-p" + p},
	     "Deflate (AES-128)"},
	};
}

// For each way of encrypting, the names are listed, the archive is extracted and the tree compared
// with the tool's, then it is extracted once more with the kept password.
TEST_F(Encrypted, EveryEntryReadEqualsWhatTheToolExtracts)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	int n = 0;
	for (const Kind& kind : Kinds()) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("a" + std::to_string(n++) + ".zip");
		Make(kind.command, tree, archive);
		TNorpaArchiver* a = Open(kind.image, archive);
		// A single answer: a second question would be cancelled, and the extraction would fail.
		ScriptedAsker asker({kPassword});
		ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
		std::vector<TIndividualInfo> infos;
		EXPECT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
		EXPECT_GE(infos.size(), 10u);
		EXPECT_TRUE(asker.asked.empty()) << "a zip's names are not encrypted";
		// Checks the method on entries with c.txt in their path, which stand for the deflated
		// ones; other entries may list another method.
		for (const TIndividualInfo& info : infos)
			if (strstr(info.mPath, "c.txt") != nullptr)
				EXPECT_STREQ(info.mMethod, kind.method) << info.mPath;
		// n has been raised since the archive was named, so a0.zip belongs to out1, tool1 and
		// again1.
		std::string out = dir / ("out" + std::to_string(n));
		samples::MakeDirs(out);
		EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
		ASSERT_EQ(asker.asked.size(), 1u);
		EXPECT_FALSE(asker.asked[0].second);
		std::string want = dir / ("tool" + std::to_string(n));
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), ToolTree(archive, kPassword, want)),
		          "");
		// Kept for the archive while it stays set: extracting again asks nothing.
		std::string again = dir / ("again" + std::to_string(n));
		samples::MakeDirs(again);
		EXPECT_EQ(a->MeltAll(again.c_str()), B_OK) << ErrorText(a);
		EXPECT_EQ(asker.asked.size(), 1u);
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(again), samples::ReadTree(out)), "");
	}
}

// Two wrong answers and then the right one, so the question has to be repeated more than once. The
// first must not claim a wrong password, and the two after it must.
TEST_F(Encrypted, AWrongPasswordIsAskedAgainSayingSo)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	int n = 0;
	for (const Kind& kind : Kinds()) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("a" + std::to_string(n++) + ".zip");
		Make(kind.command, tree, archive);
		TNorpaArchiver* a = Open(kind.image, archive);
		ScriptedAsker asker({"wrong", "also wrong", kPassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::string out = dir / ("out" + std::to_string(n));
		samples::MakeDirs(out);
		EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
		ASSERT_EQ(asker.asked.size(), 3u);
		EXPECT_FALSE(asker.asked[0].second);
		EXPECT_TRUE(asker.asked[1].second);
		EXPECT_TRUE(asker.asked[2].second);
		std::string want = dir / ("tool" + std::to_string(n));
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), ToolTree(archive, kPassword, want)),
		          "");
	}
}

// Three ways of having no password: cancelled at once, cancelled after a wrong answer, and no
// asker at all. The last has a status and reason of its own, so a caller can tell a user's cancel
// from a missing asker.
TEST_F(Encrypted, CancelOrNoAskerFailsCleanlyWritingNothing)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	int n = 0;
	for (const Kind& kind : Kinds()) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("a" + std::to_string(n++) + ".zip");
		Make(kind.command, tree, archive);
		struct {
			std::vector<std::string> script;
			bool asker;
			status_t status;
			int32 reason;
		} cases[] = {
		    {{kCancel}, true, B_CANCELED, NORPA_REASON_CANCELED},
		    {{"wrong", kCancel}, true, B_CANCELED, NORPA_REASON_CANCELED},
		    {{}, false, B_NOT_ALLOWED, NORPA_REASON_PASSWORD_NEEDED},
		};
		for (auto& c : cases) {
			TNorpaArchiver* a = Open(kind.image, archive);
			ScriptedAsker asker(c.script);
			a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, c.asker ? &asker : nullptr);
			// The flag and the script's length keep the folders apart: the first archive uses
			// out1-11, out1-12 and out1-00.
			std::string out = dir / ("out" + std::to_string(n) + "-" + std::to_string(c.asker) +
			                         std::to_string(c.script.size()));
			samples::MakeDirs(out);
			EXPECT_EQ(a->MeltAll(out.c_str()), c.status) << ErrorText(a);
			// AllPaths counts folders too, so not even an empty one may have been made before the
			// password was known.
			EXPECT_EQ(samples::AllPaths(out), std::vector<std::string>()) << "nothing written";
			norpa_failure failure = Failure(a);
			EXPECT_EQ(failure.reason, c.reason);
			// The failure has to name the entry that needed the password.
			EXPECT_NE(failure.entry[0], '\0');
			// Each line of the script is one question, the cancel included: 1, 2 and 0 for the
			// three cases.
			EXPECT_EQ(asker.asked.size(), c.script.size());
			EXPECT_NE(ErrorText(a), "");
		}
	}
}

TEST_F(Encrypted, MixedEntriesAskOnlyForTheEncryptedOnes)
{
	samples::TempDir dir;
	samples::WriteFile(dir / "plain.txt", "in the clear\n");
	samples::WriteFile(dir / "秘密.txt", "hidden\n");
	std::string archive = dir / "mixed.zip";
	ASSERT_EQ(samples::Run({"zip", "-q", archive, "plain.txt"}, dir.Path()), 0);
	// The second run adds to the same zip, this time with a password, so one archive holds a clear
	// entry and an encrypted one.
	ASSERT_EQ(samples::Run({"zip", "-q", "-P", kPassword, archive, "秘密.txt"}, dir.Path()), 0);
	TNorpaArchiver* a = Open("NorpaZip", archive);
	ScriptedAsker asker({kPassword});
	a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
	std::string plain = dir / "plain";
	samples::MakeDirs(plain);
	std::vector<TIndividualInfo> infos;
	ASSERT_EQ(a->GetAllIndividualInfos(&infos), B_OK);
	// Asking for the clear entry alone must work without a question, although its neighbour is
	// encrypted.
	EXPECT_EQ(a->Melt({"plain.txt"}, plain.c_str()), B_OK) << ErrorText(a);
	EXPECT_TRUE(asker.asked.empty());
	EXPECT_EQ(samples::ReadFile(plain + "/plain.txt"), "in the clear\n");
	std::string all = dir / "all";
	samples::MakeDirs(all);
	EXPECT_EQ(a->MeltAll(all.c_str()), B_OK) << ErrorText(a);
	ASSERT_EQ(asker.asked.size(), 1u);
	// The question carries the name of the encrypted entry, although the clear one is extracted by
	// the same call.
	EXPECT_EQ(asker.asked[0].first, "秘密.txt");
	EXPECT_EQ(samples::ReadFile(all + "/plain.txt"), "in the clear\n");
	EXPECT_EQ(samples::ReadFile(all + "/秘密.txt"), "hidden\n");
}

// The password is right and the data is broken. The reader must report damage after a single
// question, not take the failed check for a wrong password and ask again.
TEST_F(Encrypted, ADamagedEncryptedEntryIsDamageNotAWrongPassword)
{
	samples::TempDir dir;
	std::string data;
	for (int i = 0; i < 20000; i++)
		data += std::to_string(i) + " ";
	samples::WriteFile(dir / "data.txt", data);
	std::string z = SevenZip();
	struct {
		const char* label;
		std::vector<std::string> command;
	} kinds[] = {
	    {"traditional", {"zip", "-q", "-P", kPassword}},
	    {"AES-256", {z, "a", "-bd", "-tzip", "-mem=AES256", std::string("-p") + kPassword}}};
	for (auto& kind : kinds) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / (std::string(kind.label) + ".zip");
		std::vector<std::string> argv = kind.command;
		argv.push_back(archive);
		argv.push_back("data.txt");
		ASSERT_EQ(samples::Run(argv, dir.Path()), 0);
		// A byte in the middle of the encrypted data.
		std::string bytes = samples::ReadFile(archive);
		// The middle of the file is inside the entry's data, as the headers sit at the two ends.
		// What the password is checked against comes at the start of the data and stays intact.
		bytes[bytes.size() / 2] ^= 0x55;
		samples::WriteFile(archive, bytes);
		TNorpaArchiver* a = Open("NorpaZip", archive);
		ScriptedAsker asker({kPassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::string out = dir / (std::string("out-") + kind.label);
		samples::MakeDirs(out);
		status_t status = a->MeltAll(out.c_str());
		EXPECT_NE(status, B_OK);
		EXPECT_NE(status, B_CANCELED);
		EXPECT_EQ(asker.asked.size(), 1u);
		EXPECT_EQ(samples::AllPaths(out), std::vector<std::string>()) << "nothing unchecked kept";
		norpa_failure failure;
		// The reason is looked at just when the archiver has a failure to give. It may be neither
		// of the two that would blame the password or the user.
		if (a->Perform(NORPA_PERFORM_FAILURE, &failure) == B_OK) {
			EXPECT_NE(failure.reason, NORPA_REASON_PASSWORD_WRONG);
			EXPECT_NE(failure.reason, NORPA_REASON_CANCELED);
		}
	}
}

// An asker with an answer is set on purpose: asking would be pointless for an archive that cannot
// be read anyway, so it must stay unused.
TEST_F(Encrypted, AnEncryptedRarSaysItCannotBeRead)
{
	samples::TempDir dir;
	struct {
		const char* label;
		bool headers;
		bool rar5;
	} cases[] = {{"data encrypted", false, false},
	             {"headers encrypted", true, false},
	             {"RAR 5, headers encrypted", true, true}};
	for (auto& c : cases) {
		SCOPED_TRACE(c.label);
		std::string archive = dir / (std::string(c.label) + ".rar");
		if (c.rar5)
			samples::MakeHeaderEncryptedRar5(archive);
		else
			samples::MakeEncryptedRar4(archive, "secret.txt", "0123456789abcdef", c.headers);
		TNorpaArchiver* a = Open("NorpaReader", archive);
		ScriptedAsker asker({kPassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::vector<TIndividualInfo> infos;
		status_t listed = a->GetAllIndividualInfos(&infos);
		std::string out = dir / (std::string("out-") + c.label);
		samples::MakeDirs(out);
		// With encrypted headers the listing itself has to fail, and its status is the one
		// checked. With just the data encrypted, the failure is expected from the extraction.
		status_t status = c.headers ? listed : a->MeltAll(out.c_str());
		EXPECT_EQ(status, B_UNSUPPORTED) << ErrorText(a);
		EXPECT_NE(ErrorText(a).find("encrypted RAR archives cannot be read"), std::string::npos)
		    << ErrorText(a);
		EXPECT_EQ(Failure(a).reason, NORPA_REASON_ENCRYPTION_UNSUPPORTED);
		EXPECT_EQ(samples::AllPaths(out), std::vector<std::string>());
		EXPECT_TRUE(asker.asked.empty());
	}
}

namespace
{

struct SevenKind {
	const char* label;
	std::vector<std::string> switches;
	// Decides when the question comes: at the listing if true, otherwise not before an entry's
	// data is needed.
	bool namesEncrypted;
};

// The first three rows are also picked by index for the wrong password test, which needs kinds
// with and without encrypted names, so keep them in front. -mhe=on encrypts the names, and -ms=off
// packs the files separately instead of in one run.
std::vector<SevenKind> SevenKinds()
{
	return {
	    {"LZMA2, names encrypted", {"-mhe=on"}, true},
	    {"LZMA2", {}, false},
	    {"LZMA, names encrypted", {"-m0=LZMA", "-mhe=on"}, true},
	    {"BCJ + LZMA2", {"-mf=BCJ"}, false},
	    {"ARM64 + LZMA2", {"-mf=ARM64"}, false},
	    {"Delta + LZMA", {"-mf=Delta:4", "-m0=LZMA"}, false},
	    {"stored", {"-m0=Copy", "-mhe=on"}, true},
	    {"not solid", {"-ms=off", "-mhe=on"}, true},
	};
}

// The kind's switches go before the archive's name, as Make appends that and the file names at the
// end.
void MakeSeven(const SevenKind& kind, const std::string& tree, const std::string& out,
               const std::string& password = kWidePassword)
{
	std::vector<std::string> command = {SevenZip(), "a", "-bd", "-p" + password};
	for (const std::string& s : kind.switches)
		command.push_back(s);
	Make(command, tree, out);
}

// A 7z written byte by byte whose header is packed in one folder, AES then LZMA2: props are
// the AES coder's, unpackSize the folder's output.
void MakeHostileSeven(const std::string& path, const std::string& aesProps, uint64_t unpackSize)
{
	// Writes a 7z number: one byte below 0x80, otherwise 0xFF and eight bytes, lowest first. 32
	// becomes the single byte 0x20, and 2^40 becomes FF 00 00 00 00 00 01 00 00. Longer than need
	// be for middle values, but valid.
	auto number = [](std::string* s, uint64_t v) {
		if (v < 0x80) {
			s->push_back(char(v));
			return;
		}
		s->push_back(char(0xFF));
		for (int i = 0; i < 8; i++)
			s->push_back(char((v >> (8 * i)) & 0xFF));
	};
	std::string h;
	h.push_back(0x17); // packed header
	h.push_back(0x06); // pack info: at 0, one stream of 32 bytes
	number(&h, 0);
	number(&h, 1);
	h.push_back(0x09);
	number(&h, 32);
	h.push_back(0x00);
	h.push_back(0x07); // one folder
	h.push_back(0x0B);
	number(&h, 1);
	h.push_back(0x00);
	number(&h, 2);
	h += std::string("\x21\x21\x01\x18", 4); // LZMA2, dictionary property
	h.push_back(0x24);                       // AES: a 4-byte id and properties
	h += std::string("\x06\xF1\x07\x01", 4);
	number(&h, aesProps.size());
	h += aesProps;
	number(&h, 0); // LZMA2's input is AES's output
	number(&h, 1);
	h.push_back(0x0C);
	// Output sizes in the order of the coders above: what LZMA2 claims to give, then the 32 bytes
	// AES gives. The claim is free of what is really packed, which lets a test announce a huge
	// header in a tiny file.
	number(&h, unpackSize);
	number(&h, 32);
	h.push_back(0x00);
	h.push_back(0x00);
	// Two whole AES blocks of filler. The contents do not matter, as the headers are meant to be
	// refused before anything is decrypted.
	std::string packed(32, '\x5A');
	// Fixed width fields, lowest byte first, unlike the variable numbers inside the header.
	auto le = [](std::string* s, uint64_t v, int bytes) {
		for (int i = 0; i < bytes; i++)
			s->push_back(char((v >> (8 * i)) & 0xFF));
	};
	std::string start;
	// The header's offset counts from the end of the 32-byte start (8 signature and version, 4
	// checksum, 20 here). The packed bytes lie between, so the offset equals their size, and the
	// order in which the parts are joined below has to agree.
	le(&start, packed.size(), 8);
	le(&start, h.size(), 8);
	// Both checksums are right, so the reader gets past them and has to judge the values
	// themselves.
	le(&start, crc32(0, reinterpret_cast<const Bytef*>(h.data()), h.size()), 4);
	// The length is given because the text holds a zero byte, where a plain C string would end.
	std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
	le(&out, crc32(0, reinterpret_cast<const Bytef*>(start.data()), start.size()), 4);
	samples::WriteFile(path, out + start + packed + h);
}

} // namespace

// Runs through filters, stored data, solid and separate packing, with names open and encrypted.
// Each archive is compared as a whole with the tool's result, and one entry is also taken out
// alone.
TEST_F(Encrypted, SevenZipEveryEntryReadEqualsWhatTheToolExtracts)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	int n = 0;
	for (const SevenKind& kind : SevenKinds()) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("a" + std::to_string(n++) + ".7z");
		MakeSeven(kind, tree, archive);
		TNorpaArchiver* a = Open("NorpaSevenZip", archive);
		ScriptedAsker asker({kWidePassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::vector<TIndividualInfo> infos;
		EXPECT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
		EXPECT_GE(infos.size(), 10u);
		// Encrypted names cannot be listed without the password, so the question comes here;
		// otherwise listing must not ask.
		EXPECT_EQ(asker.asked.size(), kind.namesEncrypted ? 1u : 0u);
		bool named = false;
		for (const TIndividualInfo& info : infos)
			named = named || strstr(info.mPath, "長い名前長い名前") != nullptr;
		EXPECT_TRUE(named);
		for (const TIndividualInfo& info : infos)
			if (strstr(info.mPath, "c.txt") != nullptr)
				EXPECT_NE(strstr(info.mMethod, "(encrypted)"), nullptr) << info.mMethod;
		std::string out = dir / ("out" + std::to_string(n));
		samples::MakeDirs(out);
		EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
		// One question in total for both kinds, whether it came at the listing or at the
		// extraction.
		EXPECT_EQ(asker.asked.size(), 1u) << "asked once, then kept";
		std::string want = dir / ("tool" + std::to_string(n));
		EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), ToolTree(archive, kWidePassword, want)),
		          "");
		// One entry deep in the folder, alone.
		std::string one = dir / ("one" + std::to_string(n));
		samples::MakeDirs(one);
		// In a solid archive this entry may lie behind others in the same packed run, so they have
		// to be decoded on the way without being written out. The kept password serves again.
		EXPECT_EQ(a->Melt({"深い/big.csv"}, one.c_str()), B_OK) << ErrorText(a);
		EXPECT_EQ(samples::ReadFile(one + "/深い/big.csv"),
		          samples::ReadFile(tree + "/深い/big.csv"));
		EXPECT_EQ(asker.asked.size(), 1u);
	}
}

TEST_F(Encrypted, SevenZipWrongPasswordAskedAgainAndCancelWritesNothing)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	int n = 0;
	// Two kinds with encrypted names and one without, so wrong answers are tried on the header as
	// well as on the data.
	for (const SevenKind& kind : {SevenKinds()[0], SevenKinds()[1], SevenKinds()[2]}) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("a" + std::to_string(n++) + ".7z");
		MakeSeven(kind, tree, archive);
		{
			TNorpaArchiver* a = Open("NorpaSevenZip", archive);
			ScriptedAsker asker({"wrong", "sesame", kWidePassword});
			a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
			std::string out = dir / ("out" + std::to_string(n));
			samples::MakeDirs(out);
			std::vector<TIndividualInfo> infos;
			EXPECT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
			EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
			// The sum over listing and extraction: with encrypted names the three questions fall
			// in the listing, otherwise in MeltAll. The order of the flags is the same.
			ASSERT_EQ(asker.asked.size(), 3u);
			EXPECT_FALSE(asker.asked[0].second);
			EXPECT_TRUE(asker.asked[1].second);
			EXPECT_TRUE(asker.asked[2].second);
			std::string want = dir / ("tool" + std::to_string(n));
			EXPECT_EQ(
			    samples::TreeDiff(samples::ReadTree(out), ToolTree(archive, kWidePassword, want)),
			    "");
			// A password is kept while the archive stays set. Letting go of it here makes the
			// cancel cases below start without one.
			a->Unset();
		}
		for (bool withAsker : {true, false}) {
			TNorpaArchiver* a = Open("NorpaSevenZip", archive);
			ScriptedAsker asker({"wrong", kCancel});
			a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, withAsker ? &asker : nullptr);
			std::string out = dir / ("cancel" + std::to_string(n) + std::to_string(withAsker));
			samples::MakeDirs(out);
			std::vector<TIndividualInfo> infos;
			status_t listed = a->GetAllIndividualInfos(&infos);
			// With encrypted names the listing already fails, so that is the status to judge.
			// Otherwise the listing passes, and the extraction is what needs the password.
			status_t status = kind.namesEncrypted ? listed : a->MeltAll(out.c_str());
			EXPECT_EQ(status, withAsker ? B_CANCELED : B_NOT_ALLOWED) << ErrorText(a);
			EXPECT_EQ(Failure(a).reason,
			          withAsker ? NORPA_REASON_CANCELED : NORPA_REASON_PASSWORD_NEEDED);
			EXPECT_EQ(samples::AllPaths(out), std::vector<std::string>());
			if (kind.namesEncrypted)
				EXPECT_TRUE(infos.empty());
			// One wrong answer and one cancel make two questions; without an asker there is nobody
			// to count them.
			EXPECT_EQ(asker.asked.size(), withAsker ? 2u : 0u);
		}
	}
}

TEST_F(Encrypted, SevenZipDamagedEncryptedEntryIsDamage)
{
	samples::TempDir dir;
	std::string data;
	// Numbers from a simple generator with a fixed start, so each run packs the same data. They
	// compress poorly, which keeps the archive well above the 40000 bytes the test needs.
	uint32_t x = 1;
	for (int i = 0; i < 50000; i++) {
		x = x * 1103515245 + 12345;
		data += std::to_string(x >> 16) + " ";
	}
	samples::WriteFile(dir / "data.txt", data);
	std::string archive = dir / "d.7z";
	ASSERT_EQ(samples::Run(
	              {SevenZip(), "a", "-bd", std::string("-p") + kWidePassword, archive, "data.txt"},
	              dir.Path()),
	          0);
	std::string bytes = samples::ReadFile(archive);
	// Inside the packed data, well past its first blocks (the header is at the end).
	ASSERT_GT(bytes.size(), 40000u);
	bytes[bytes.size() / 2] ^= 0x40;
	samples::WriteFile(archive, bytes);
	TNorpaArchiver* a = Open("NorpaSevenZip", archive);
	ScriptedAsker asker({kWidePassword});
	a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
	std::string out = dir / "out";
	samples::MakeDirs(out);
	status_t status = a->MeltAll(out.c_str());
	// Must be the status for bad data, and not one of those for a missing or cancelled password.
	EXPECT_EQ(status, B_BAD_DATA) << ErrorText(a);
	EXPECT_EQ(asker.asked.size(), 1u) << "the password was right";
	EXPECT_EQ(samples::AllPaths(out), std::vector<std::string>());
}

// Each header asks for too much work, too much memory, or is cut short. The refusal has to come
// from the header's values alone, so neither a question nor a listed entry is allowed.
TEST_F(Encrypted, HostileSevenZipHeadersAreRefusedBoundedWithoutAsking)
{
	samples::TempDir dir;
	std::string iv(16, '\x11');
	struct {
		const char* label;
		// The low six bits of the first byte are the power of two of the rounds: 0x7E gives 62 and
		// 0x59 gives 25. 0x53 gives 19, which passes, so those rows test the size or the missing
		// bytes. The 16 bytes of iv complete the properties, and the last row leaves them out.
		std::string props;
		uint64_t unpackSize;
		const char* says;
	} cases[] = {
	    {"2^62 rounds", std::string("\x7E\x0F", 2) + iv, 100, "2^62 rounds"},
	    {"2^25 rounds", std::string("\x59\x0F", 2) + iv, 100, "2^25 rounds"},
	    {"a header of 2^40 bytes", std::string("\x53\x0F", 2) + iv, 1ull << 40, "256 MiB"},
	    // Beyond any disk: refused while the header is read, before its coders are known.
	    {"a header of 2^63 bytes", std::string("\x53\x0F", 2) + iv, 1ull << 63, ""},
	    {"AES properties cut", std::string("\x53\x0F", 2), 100, "AES properties"},
	};
	for (auto& c : cases) {
		SCOPED_TRACE(c.label);
		std::string archive = dir / (std::string(c.label) + ".7z");
		MakeHostileSeven(archive, c.props, c.unpackSize);
		TNorpaArchiver* a = Open("NorpaSevenZip", archive);
		ScriptedAsker asker({kWidePassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::vector<TIndividualInfo> infos;
		EXPECT_NE(a->GetAllIndividualInfos(&infos), B_OK);
		EXPECT_TRUE(infos.empty());
		EXPECT_NE(ErrorText(a).find(c.says), std::string::npos) << ErrorText(a);
		EXPECT_TRUE(asker.asked.empty());
	}
}

TEST_F(Encrypted, SevenZipLinksEmptyFilesAndFoldersComeOutAsTheToolWrites)
{
	samples::TempDir dir;
	std::string tree = dir / "tree";
	// The sample tree with its links, which MakeTree leaves out.
	samples::MakeSampleTree(tree, true);
	std::string archive = dir / "links.7z";
	// -snl makes 7z store a symbolic link as a link and not as the file it leads to.
	Make({SevenZip(), "a", "-bd", "-snl", "-mhe=on", std::string("-p") + kWidePassword}, tree,
	     archive);
	TNorpaArchiver* a = Open("NorpaSevenZip", archive);
	ScriptedAsker asker({kWidePassword});
	a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
	std::string out = dir / "out";
	samples::MakeDirs(out);
	EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
	std::map<std::string, std::string> got = samples::ReadTree(out);
	// ReadTree describes an entry by a letter and its content: L and the target for a link, D for
	// a folder, F and the data for a file. An entry that is missing reads as an empty string here,
	// and so fails.
	EXPECT_EQ(got["link"], "L a.txt");
	EXPECT_EQ(got["emptydir"], "D");
	EXPECT_EQ(got["empty.txt"], "F ");
	EXPECT_EQ(samples::TreeDiff(got, ToolTree(archive, kWidePassword, dir / "tool")), "");
	// The modes and times too.
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out, true), samples::ReadTree(tree, true)), "");
}

// Large LZMA2 folders are decoded block by block on several threads; a block too large to
// hold is decoded in order instead. Both against the tool, and damage in one block.
TEST_F(Encrypted, SevenZipLargeFoldersInBlocksAndInOne)
{
	samples::TempDir dir;
	std::string tree = dir / "tree";
	samples::MakeDirs(tree);
	std::string text;
	uint32_t x = 7;
	// Text of at least 136 MiB, of which large.txt takes the first 20 MiB and huge.txt the whole.
	while (text.size() < (136u << 20)) {
		x = x * 1103515245 + 12345;
		text += "row " + std::to_string(x >> 20) + " of the large file\n";
	}
	samples::WriteFile(tree + "/large.txt", text.substr(0, 20u << 20));
	samples::WriteFile(tree + "/huge.txt", text);
	samples::WriteFile(tree + "/after.txt", "the last file\n");
	struct {
		const char* label;
		std::vector<std::string> files;
		// A small dictionary and four threads make the tool cut the data into many blocks, while a
		// single thread leaves it in one.
		std::vector<std::string> switches;
	} kinds[] = {
	    {"in blocks", {"large.txt", "after.txt"}, {"-mx=1", "-mmt=4", "-md=1m", "-mhe=on"}},
	    {"one block beyond what is held", {"huge.txt", "after.txt"}, {"-mx=1", "-mmt=1"}},
	};
	int n = 0;
	for (auto& kind : kinds) {
		SCOPED_TRACE(kind.label);
		std::string archive = dir / ("l" + std::to_string(n++) + ".7z");
		std::vector<std::string> argv = {SevenZip(), "a", "-bd", std::string("-p") + kWidePassword};
		argv.insert(argv.end(), kind.switches.begin(), kind.switches.end());
		argv.push_back(archive);
		argv.insert(argv.end(), kind.files.begin(), kind.files.end());
		ASSERT_EQ(samples::Run(argv, tree), 0);
		TNorpaArchiver* a = Open("NorpaSevenZip", archive);
		// Two answers, as the archive is opened twice with the same asker, once whole and once
		// damaged.
		ScriptedAsker asker({kWidePassword, kWidePassword});
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		std::string out = dir / ("out" + std::to_string(n));
		samples::MakeDirs(out);
		EXPECT_EQ(a->MeltAll(out.c_str()), B_OK) << ErrorText(a);
		// Compared inside EXPECT_TRUE, since EXPECT_EQ would print files of many megabytes on a
		// difference.
		for (const std::string& file : kind.files)
			EXPECT_TRUE(samples::ReadFile(out + "/" + file) == samples::ReadFile(tree + "/" + file))
			    << file;
		// Removed so that the check after the damage cannot find a file left by the good run, and
		// so that the disk space is freed.
		samples::Run({"rm", "-rf", out});
		// A byte in the middle of the packed data: that block fails, nothing unchecked stays.
		std::string bytes = samples::ReadFile(archive);
		bytes[bytes.size() / 2] ^= 0x20;
		samples::WriteFile(archive, bytes);
		// Set again because the file changed on disk; the earlier listing and password belong to
		// the archive as it was.
		a = Open("NorpaSevenZip", archive);
		a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker);
		samples::MakeDirs(out);
		EXPECT_EQ(a->MeltAll(out.c_str()), B_BAD_DATA) << ErrorText(a);
		// The damaged byte is in the middle, so data of the first file has to be dropped although
		// part of it had decoded well.
		EXPECT_EQ(access((out + "/" + kind.files[0]).c_str(), F_OK), -1);
		samples::Run({"rm", "-rf", out});
	}
}

// Saves tree's top entries into target through the AES zip image, the asker set.
static status_t SaveAes(TNorpaArchiver* a, const std::string& tree, const std::string& target)
{
	// A reference can be made for a file that is not there yet, as long as its folder exists.
	// B_CREATE_FILE below covers that case.
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(target.c_str(), &ref), B_OK);
	EXPECT_EQ(a->SetTo(&ref, B_READ_WRITE | B_CREATE_FILE), B_OK);
	std::vector<std::string> paths;
	for (const std::string& t : Top(tree))
		paths.push_back(tree + "/" + t);
	// Filled after paths is complete: while that vector grows, its strings move, and pointers to
	// short ones would be left dangling.
	std::vector<const char*> pointers;
	for (const std::string& p : paths)
		pointers.push_back(p.c_str());
	// With tree as the base, the entries are named as in Top and not by their full path.
	return a->Freeze(pointers, tree.c_str());
}

// Saves with our writer and checks the result three ways: the tool tests and extracts it, its
// listing shows AES-256 on the files, and our own reader gets the same tree back.
TEST_F(Encrypted, SavedAesZipOpensWithTheToolAndReadsBack)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string target = dir / "秘密の保存.zip";
	TNorpaArchiver* a = Archivers()["NorpaZipAes"];
	// One answer for two calls of Freeze. A second question would be cancelled and the second call
	// would fail.
	ScriptedAsker asker({kPassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	ASSERT_EQ(SaveAes(a, tree, target), B_OK) << ErrorText(a);
	// A second call of the same save (the window adds its plain files one by one) asks nothing.
	samples::WriteFile(dir / "later.txt", "later\n");
	std::string later = dir / "later.txt";
	std::vector<const char*> one = {later.c_str()};
	ASSERT_EQ(a->Freeze(one, dir.Path().c_str()), B_OK) << ErrorText(a);
	a->Unset();
	ASSERT_EQ(asker.askedNew.size(), 1u);
	EXPECT_EQ(asker.askedNew[0], "秘密の保存.zip");
	EXPECT_EQ(asker.asked.size(), 1u) << "the one answer of the script, taken by AskNew";

	std::string z = SevenZip();
	EXPECT_EQ(samples::Run({z, "t", "-bd", "-p" + std::string(kPassword), target}), 0);
	std::map<std::string, std::string> want = samples::ReadTree(tree);
	// Expected beside the tree's own entries, as the second call used the folder above as its
	// base.
	want["later.txt"] = "F later\n";
	EXPECT_EQ(samples::TreeDiff(ToolTree(target, kPassword, dir / "tool"), want), "");
	// Every file entry is AES-256; names stay plain, as zip has them.
	std::string listing;
	ASSERT_EQ(samples::Run({z, "l", "-slt", "-p" + std::string(kPassword), target}, "", &listing),
	          0);
	size_t files = 0, aes = 0;
	// The entries follow the archive's own block, after the dashes.
	for (size_t at = listing.find("\n----------"); at != std::string::npos &&
	                                             (at = listing.find("\nPath = ", at)) != std::string::npos;
	     at++) {
		// A blank line ends an entry's block. If the last one has none, end is npos and the substr
		// below simply runs to the end of the text.
		size_t end = listing.find("\n\n", at);
		std::string block = listing.substr(at, end - at);
		// Folders hold no data to encrypt, so they are left out of both counts.
		if (block.find("Folder = +") != std::string::npos)
			continue;
		files++;
		// Adds one when both texts are in the same block, so equal counts mean that no file was
		// left open or encrypted in another way.
		aes += block.find("Encrypted = +") != std::string::npos &&
		       block.find("AES-256") != std::string::npos;
	}
	EXPECT_GE(files, 10u);
	EXPECT_EQ(aes, files) << listing;
	// Without this check, an archive whose files were in the clear could pass the tool's test with
	// the right password.
	EXPECT_NE(samples::Run({z, "t", "-bd", "-pnot it", target}), 0) << "a wrong password passes";

	// Our own reader takes it back with the password.
	TNorpaArchiver* r = Open("NorpaZip", target);
	ScriptedAsker reading({kPassword});
	ASSERT_EQ(r->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &reading), B_OK);
	std::string out = dir / "ours";
	samples::MakeDirs(out);
	EXPECT_EQ(r->MeltAll(out.c_str()), B_OK) << ErrorText(r);
	EXPECT_EQ(reading.asked.size(), 1u);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), want), "");
}

// Without a password there must be no save at all: the old archive keeps its bytes, instead of
// getting the new entries unencrypted.
TEST_F(Encrypted, AnAesSaveWithNoPasswordWritesNothing)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string target = dir / "old.zip";
	ASSERT_TRUE(samples::MakeToolArchive("zip", tree, target));
	const std::string before = samples::ReadFile(target);
	struct Case {
		const char* label;
		bool asker;
		int32 reason;
	} cases[] = {{"no asker", false, NORPA_REASON_PASSWORD_NEEDED},
	             {"cancelled", true, NORPA_REASON_CANCELED}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		TNorpaArchiver* a = Archivers()["NorpaZipAes"];
		ScriptedAsker asker({kCancel});
		ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, c.asker ? &asker : nullptr), B_OK);
		status_t status = SaveAes(a, tree, target);
		EXPECT_NE(status, B_OK);
		if (c.asker)
			EXPECT_EQ(status, B_CANCELED);
		EXPECT_EQ(Failure(a).reason, c.reason);
		a->Unset();
		EXPECT_EQ(asker.askedNew.size(), c.asker ? 1u : 0u);
		EXPECT_TRUE(samples::ReadFile(target) == before) << "the old archive changed";
		// Two more than the paths below tree: the folder tree itself and old.zip. A temporary that
		// was left would make it three.
		EXPECT_EQ(samples::AllPaths(dir.Path()).size(), samples::AllPaths(tree).size() + 2)
		    << "a file was left beside it";
	}
}

// The old entries were written in the clear, so the save cannot just copy them over: each has to
// be encrypted with the new password, or the archive would keep readable files beside the new one.
TEST_F(Encrypted, AnAesSaveIntoAPlainZipEncryptsItsOldEntries)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string target = dir / "old.zip";
	ASSERT_TRUE(samples::MakeToolArchive("zip", tree, target));
	TNorpaArchiver* a = Archivers()["NorpaZipAes"];
	ScriptedAsker asker({kPassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(target.c_str(), &ref), B_OK);
	// No B_CREATE_FILE here, as the zip is already there and its entries are to be kept.
	ASSERT_EQ(a->SetTo(&ref, B_READ_WRITE), B_OK);
	samples::WriteFile(dir / "new.txt", "new\n");
	std::string added = dir / "new.txt";
	std::vector<const char*> one = {added.c_str()};
	ASSERT_EQ(a->Freeze(one, dir.Path().c_str()), B_OK) << ErrorText(a);
	a->Unset();
	std::string listing;
	ASSERT_EQ(samples::Run({SevenZip(), "l", "-slt", "-p" + std::string(kPassword), target}, "",
	                       &listing),
	          0);
	size_t plainFiles = 0;
	for (size_t at = listing.find("\n----------"); at != std::string::npos &&
	                                             (at = listing.find("\nPath = ", at)) != std::string::npos;
	     at++) {
		std::string block = listing.substr(at, listing.find("\n\n", at) - at);
		// Counts the files, not the folders, that are not marked as encrypted. One old entry that
		// was copied as it was would be enough to fail.
		plainFiles += block.find("Folder = -") != std::string::npos &&
		              block.find("Encrypted = +") == std::string::npos;
	}
	EXPECT_EQ(plainFiles, 0u) << listing;
	std::map<std::string, std::string> want = samples::ReadTree(tree);
	want["new.txt"] = "F new\n";
	// The listing shows the marks; this shows that the old entries also decrypt to their old
	// contents.
	EXPECT_EQ(samples::TreeDiff(ToolTree(target, kPassword, dir / "tool"), want), "");
}

TEST_F(Encrypted, ACancelledAesSaveLeavesTheOldArchive)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string target = dir / "old.zip";
	ASSERT_TRUE(samples::MakeToolArchive("zip", tree, target));
	const std::string before = samples::ReadFile(target);
	// Enough bytes that do not pack away for the cancel to come half way.
	std::string noise(32 << 20, '\0');
	uint32_t seed = 7;
	for (char& ch : noise)
		ch = char((seed = seed * 1103515245u + 12345u) >> 16);
	samples::MakeDirs(dir / "in");
	samples::WriteFile(dir / "in/noise.bin", noise);
	TNorpaArchiver* a = Archivers()["NorpaZipAes"];
	ScriptedAsker asker({kPassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	TNorpaProgress progress;
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PROGRESS, &progress), B_OK);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(target.c_str(), &ref), B_OK);
	ASSERT_EQ(a->SetTo(&ref, B_READ_WRITE), B_OK);
	// Lets the watcher end if Freeze returns before any progress is reported; otherwise the join
	// below would wait for ever.
	std::atomic<bool> stop{false};
	// Polls until the first bytes are reported and then cancels, so the cancel arrives when the
	// writing has begun and not before the password was asked.
	std::thread watcher([&] {
		while (!stop && progress.Take().bytesDone == 0)
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		progress.Cancel();
	});
	// Kept in a variable because Freeze is handed a pointer into it.
	std::string noisePath = dir / "in/noise.bin";
	status_t status = a->Freeze({noisePath.c_str()}, (dir / "in").c_str());
	stop = true;
	watcher.join();
	// The progress object is local to this test, so the shared archiver must not hold on to it.
	a->Perform(NORPA_PERFORM_SET_PROGRESS, nullptr);
	a->Unset();
	EXPECT_EQ(status, B_CANCELED) << ErrorText(a);
	EXPECT_EQ(Failure(a).reason, NORPA_REASON_CANCELED);
	// Shows that the password was given, so the cancel reported above came from the progress and
	// not from the asker.
	EXPECT_EQ(asker.askedNew.size(), 1u);
	// The new archive was half written by then, so the old one must have been left alone until the
	// new one is complete.
	EXPECT_TRUE(samples::ReadFile(target) == before) << "the old archive changed";
	EXPECT_EQ(samples::Run({"unzip", "-tq", target}), 0);
}

// Saved over itself (melted, then frozen into a sibling by the same archiver, as the window
// does), an encrypted zip stays encrypted with the password that opened it; a later archive
// that is read first does not inherit it.
TEST_F(Encrypted, AnEncryptedZipSavedOverItselfStaysEncrypted)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string source = dir / "secret.zip";
	Make({SevenZip(), "a", "-bd", "-tzip", "-mem=AES256", std::string("-p") + kPassword}, tree,
	     source);
	// The plain zip image, not the AES one: the encryption of the saved copy has to come from the
	// archive that was opened before.
	TNorpaArchiver* a = Open("NorpaZip", source);
	ScriptedAsker asker({kPassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	std::string melted = dir / "melted";
	samples::MakeDirs(melted);
	ASSERT_EQ(a->MeltAll(melted.c_str()), B_OK) << ErrorText(a);
	std::string sibling = dir / ".secret-sibling.zip";
	// The archiver goes straight from the extraction to the new target, with no Unset and no
	// listing between. That order is what carries the password over; the script's one answer was
	// used up by the extraction.
	ASSERT_EQ(SaveAes(a, melted, sibling), B_OK) << ErrorText(a);
	EXPECT_EQ(asker.askedNew.size(), 0u) << "nothing new to ask: the archive's own password";

	std::string listing;
	ASSERT_EQ(samples::Run({SevenZip(), "l", "-slt", "-p" + std::string(kPassword), sibling}, "",
	                       &listing),
	          0);
	size_t files = 0, encrypted = 0;
	for (size_t at = listing.find("\n----------"); at != std::string::npos &&
	                                             (at = listing.find("\nPath = ", at)) != std::string::npos;
	     at++) {
		std::string block = listing.substr(at, listing.find("\n\n", at) - at);
		if (block.find("Folder = +") != std::string::npos)
			continue;
		files++;
		encrypted += block.find("Encrypted = +") != std::string::npos;
	}
	// The number of files in the tree, told by the "F " at the start of their description. With
	// it, the comparison below cannot pass on a listing that was read wrongly and came out empty.
	size_t want = 0;
	for (const auto& [name, what] : samples::ReadTree(tree))
		want += what.rfind("F ", 0) == 0;
	EXPECT_EQ(files, want) << listing;
	EXPECT_EQ(encrypted, files) << listing;
	EXPECT_EQ(samples::TreeDiff(ToolTree(sibling, kPassword, dir / "tool"), samples::ReadTree(tree)),
	          "");

	// Another archive, read before it is written to, is saved as it was: in the clear.
	std::string plain = dir / "plain.zip";
	ASSERT_TRUE(samples::MakeToolArchive("zip", tree, plain));
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(plain.c_str(), &ref), B_OK);
	ASSERT_EQ(a->SetTo(&ref, B_READ_WRITE), B_OK);
	std::vector<TIndividualInfo> infos;
	// The listing is the point here: reading this archive first tells the archiver that it is not
	// encrypted, so the password of the one before must not be used.
	ASSERT_EQ(a->GetAllIndividualInfos(&infos), B_OK) << ErrorText(a);
	samples::WriteFile(dir / "new.txt", "new\n");
	std::string added = dir / "new.txt";
	std::vector<const char*> one = {added.c_str()};
	ASSERT_EQ(a->Freeze(one, dir.Path().c_str()), B_OK) << ErrorText(a);
	a->Unset();
	// unzip gets no password, so the test passes just when the old entries and the new one are in
	// the clear.
	EXPECT_EQ(samples::Run({"unzip", "-tq", plain}), 0) << "the plain zip got a password";
}

// Our own AES 7z through its image: one question for the whole save, the tool tests and
// extracts it with the password and cannot list it without, and our reader reads it back.
TEST_F(Encrypted, SavedAesSevenZipOpensWithTheToolAndHidesItsNames)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string target = dir / "秘密の保存.7z";
	TNorpaArchiver* a = Archivers()["NorpaSevenZipAes"];
	ScriptedAsker asker({kWidePassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	ASSERT_EQ(SaveAes(a, tree, target), B_OK) << ErrorText(a);
	samples::WriteFile(dir / "later.txt", "later\n");
	std::string later = dir / "later.txt";
	std::vector<const char*> one = {later.c_str()};
	ASSERT_EQ(a->Freeze(one, dir.Path().c_str()), B_OK) << ErrorText(a);
	a->Unset();
	// Two calls of Freeze and one question, which names the archive by its file name without the
	// folder.
	ASSERT_EQ(asker.askedNew.size(), 1u);
	EXPECT_EQ(asker.askedNew[0], "秘密の保存.7z");

	std::string z = SevenZip();
	EXPECT_EQ(samples::Run({z, "t", "-bd", std::string("-p") + kWidePassword, target}), 0);
	std::map<std::string, std::string> want = samples::ReadTree(tree);
	want["later.txt"] = "F later\n";
	EXPECT_EQ(samples::TreeDiff(ToolTree(target, kWidePassword, dir / "tool"), want), "");
	std::string listing;
	// No password is given. With the header encrypted, the tool cannot get at the names and has to
	// fail.
	EXPECT_NE(samples::Run({z, "l", "-bd", target}, "", &listing), 0) << listing;
	// Looks for a name known to be in the tree, in case the tool prints something before it fails.
	EXPECT_EQ(listing.find("big.csv"), std::string::npos) << listing;
	EXPECT_NE(samples::Run({z, "t", "-bd", "-pnot it", target}), 0) << "a wrong password passes";

	// It opens in the plain 7z image, which asks for the password at listing.
	TNorpaArchiver* r = Open("NorpaSevenZip", target);
	ScriptedAsker reading({kWidePassword});
	ASSERT_EQ(r->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &reading), B_OK);
	std::string out = dir / "ours";
	samples::MakeDirs(out);
	// Extracts without listing first, so the one question covers the encrypted header and the data
	// behind it.
	EXPECT_EQ(r->MeltAll(out.c_str()), B_OK) << ErrorText(r);
	EXPECT_EQ(reading.asked.size(), 1u);
	EXPECT_EQ(samples::TreeDiff(samples::ReadTree(out), want), "");
}

// As for the zip, but into a target that does not exist before, so there is no old archive to
// compare with.
TEST_F(Encrypted, AnAesSevenZipSaveWithNoPasswordWritesNothing)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	struct Case {
		const char* label;
		bool asker;
		int32 reason;
	} cases[] = {{"no asker", false, NORPA_REASON_PASSWORD_NEEDED},
	             {"cancelled", true, NORPA_REASON_CANCELED}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::string target = dir / "new.7z";
		TNorpaArchiver* a = Archivers()["NorpaSevenZipAes"];
		ScriptedAsker asker({kCancel});
		ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, c.asker ? &asker : nullptr), B_OK);
		status_t status = SaveAes(a, tree, target);
		EXPECT_NE(status, B_OK);
		if (c.asker)
			EXPECT_EQ(status, B_CANCELED);
		EXPECT_EQ(Failure(a).reason, c.reason);
		a->Unset();
		// The target may exist, since SaveAes opens it with B_CREATE_FILE. What counts is that no
		// byte of an archive was written into it.
		EXPECT_EQ(samples::ReadFile(target), "") << "the new archive holds something";
	}
}

// Saved over itself (melted, then frozen into a sibling by the plain 7z image, as the window
// does), a 7z whose names were encrypted stays so, with the password that opened it.
TEST_F(Encrypted, AnEncryptedSevenZipSavedOverItselfStaysEncrypted)
{
	samples::TempDir dir;
	std::string tree = MakeTree(dir);
	std::string source = dir / "secret.7z";
	// -mhe=on encrypts the names as well, and the saved copy has to keep that, not just the
	// encryption of the data.
	Make({SevenZip(), "a", "-bd", "-mhe=on", std::string("-p") + kWidePassword}, tree, source);
	TNorpaArchiver* a = Open("NorpaSevenZip", source);
	ScriptedAsker asker({kWidePassword});
	ASSERT_EQ(a->Perform(NORPA_PERFORM_SET_PASSWORD_ASKER, &asker), B_OK);
	std::string melted = dir / "melted";
	samples::MakeDirs(melted);
	ASSERT_EQ(a->MeltAll(melted.c_str()), B_OK) << ErrorText(a);
	std::string sibling = dir / ".secret-sibling.7z";
	// Called right after the extraction, with the archiver still holding the password of the
	// source. An Unset before this would end that archive and its password with it.
	ASSERT_EQ(SaveAes(a, melted, sibling), B_OK) << ErrorText(a);
	a->Unset();
	EXPECT_EQ(asker.askedNew.size(), 0u) << "nothing new to ask: the archive's own password";
	std::string listing;
	// Listing without a password must fail, which shows that the names in the copy are hidden too.
	// The extraction below then shows that the old password opens it.
	EXPECT_NE(samples::Run({SevenZip(), "l", "-bd", sibling}, "", &listing), 0) << listing;
	EXPECT_EQ(samples::TreeDiff(ToolTree(sibling, kWidePassword, dir / "tool"),
	                            samples::ReadTree(tree)),
	          "");
}
