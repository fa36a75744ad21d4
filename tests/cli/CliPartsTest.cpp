// The tool's own parts: patterns, where an archive goes, names, options, JSON, the progress line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "EntryText.h"
#include "Interrupt.h"
#include "ProgressLine.h"
#include "SmartPlace.h"
#include "TNorpaProgress.h"

using namespace cli;

TEST(SmartPlace, OneTopFolderOneFileOrANewFolder)
{
	// A leading "./" and doubled slashes do not count, so "./top/a" and "top//b" share the folder
	// top. A single path is a folder if it ends in a slash and a file otherwise. Two different top
	// names, or no paths at all, ask for a new folder, and top is then empty.
	struct Case {
		std::vector<std::string> paths;
		SmartPlace::Kind kind;
		const char* top;
	} cases[] = {
	    {{"top/", "top/a", "top/b/c"}, SmartPlace::kOneFolder, "top"},
	    {{"top/a", "top/b"}, SmartPlace::kOneFolder, "top"},
	    {{"./top/a", "top//b"}, SmartPlace::kOneFolder, "top"},
	    {{"top/"}, SmartPlace::kOneFolder, "top"},
	    {{"a.txt"}, SmartPlace::kOneFile, "a.txt"},
	    {{"a.txt", "b.txt"}, SmartPlace::kNewFolder, ""},
	    {{"top/a", "other.txt"}, SmartPlace::kNewFolder, ""},
	    {{}, SmartPlace::kNewFolder, ""},
	};
	for (const Case& c : cases) {
		SmartPlace place = smart_place(c.paths);
		EXPECT_EQ(place.kind, c.kind) << c.paths.size();
		EXPECT_EQ(place.top, c.top);
	}
}

TEST(SmartPlace, FolderNamesTakeAwayArchiveSuffixesAndFreeNamesCount)
{
	// Suffixes go in any case, and double ones such as .tar.gz go together, but "v1.2.7z" loses
	// only .7z. A name with no archive suffix gets ".d", so the folder does not take the archive's
	// own name.
	EXPECT_EQ(folder_name_for("photos.tar.gz"), "photos");
	EXPECT_EQ(folder_name_for("photos.TAR.ZST"), "photos");
	EXPECT_EQ(folder_name_for("写真.zip"), "写真");
	EXPECT_EQ(folder_name_for("v1.2.7z"), "v1.2");
	EXPECT_EQ(folder_name_for("noext"), "noext.d");
	EXPECT_EQ(folder_name_for(".hidden"), ".hidden.d");

	// An array and not a literal, since mkdtemp writes the final name over the X's.
	char folder[] = "/tmp/cli-free-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::string f = folder;
	EXPECT_EQ(free_name(f, "top", true), "top");
	mkdir((f + "/top").c_str(), 0755);
	EXPECT_EQ(free_name(f, "top", true), "top (2)");
	mkdir((f + "/top (2)").c_str(), 0755);
	EXPECT_EQ(free_name(f, "top", true), "top (3)");
	close(creat((f + "/a.txt").c_str(), 0644));
	// For a file the number goes before the extension; for a folder it goes at the end, as a dot
	// there starts no extension. A name is taken whether a file or a folder holds it.
	EXPECT_EQ(free_name(f, "a.txt", false), "a (2).txt");
	EXPECT_EQ(free_name(f, "a.txt", true), "a.txt (2)");
	system(("rm -rf '" + f + "'").c_str());
}

TEST(CliOptions, ParsesCommandsOptionsAndRefusesWhatItDoesNotKnow)
{
	// The refused lines have an unknown overwrite value, an option without its value, a descriptor
	// that is not a number, an unknown command or an unknown option. After "--" a leading dash no
	// longer marks an option.
	struct Case {
		std::vector<const char*> argv;
		bool ok;
	} cases[] = {
	    {{"vintoro", "list", "a.zip"}, true},
	    {{"vintoro", "list", "--json", "a.zip"}, true},
	    {{"vintoro", "extract", "a.zip", "-C", "out", "--here", "*.txt"}, true},
	    {{"vintoro", "extract", "a.zip", "--overwrite=rename"}, true},
	    {{"vintoro", "extract", "a.zip", "--overwrite", "sometimes"}, false},
	    {{"vintoro", "extract", "a.zip", "-C"}, false},
	    {{"vintoro", "extract", "--password-fd", "x", "a.zip"}, false},
	    {{"vintoro", "extract", "--password-fd", "3", "a.zip"}, true},
	    {{"vintoro", "unpack", "a.zip"}, false},
	    {{"vintoro", "list", "--colour", "a.zip"}, false},
	    {{"vintoro", "--help"}, true},
	    {{"vintoro", "extract", "--", "-odd.zip"}, true},
	};
	for (const Case& c : cases) {
		Options options;
		std::string error;
		// The vector has no null after its last string, so the parser has to go by the count.
		bool ok = parse_options((int)c.argv.size(), c.argv.data(), &options, &error);
		EXPECT_EQ(ok, c.ok) << c.argv[1] << " " << (c.argv.size() > 2 ? c.argv[2] : "");
		// There is an error text exactly when parsing fails.
		EXPECT_EQ(error.empty(), ok);
	}
	Options options;
	std::string error;
	const char* argv[] = {"vintoro", "extract", "a.zip", "-C", "out", "--here",
	                      "--overwrite", "never", "--", "-x"};
	ASSERT_TRUE(parse_options(10, argv, &options, &error));
	EXPECT_EQ(options.command, "extract");
	EXPECT_EQ(options.directory, "out");
	EXPECT_EQ(options.placement, Placement::kHere);
	EXPECT_EQ(options.overwrite, Overwrite::kNever);
	// The arguments keep their order, with those before and after "--" in one list.
	EXPECT_EQ(options.arguments, (std::vector<std::string>{"a.zip", "-x"}));
}

TEST(EntryText, JsonStringsStayValidForAnyBytes)
{
	EXPECT_EQ(json_string("a\"b\\c"), "\"a\\\"b\\\\c\"");
	EXPECT_EQ(json_string("tab\there\n"), "\"tab\\u0009here\\u000a\"");
	EXPECT_EQ(json_string("日本語"), "\"日本語\"");
	// Each byte that is not valid UTF-8 becomes its own U+FFFD, the bytes EF BF BD. A character
	// cut short counts the same way: its two leftover bytes give two of them.
	EXPECT_EQ(json_string("bad\xff\xfe"), "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\"");
	EXPECT_EQ(json_string("cut\xe6\x97"), "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\"");
	EXPECT_EQ(leaf_name("a/b/"), "b");
	EXPECT_EQ(leaf_name("c.txt"), "c.txt");
}

TEST(EntryText, TimesAreTheWallClockWithTheZoneOfThatTime)
{
	const char* saved = getenv("TZ");
	// Copied before setenv, which may invalidate the pointer. The pointer itself is only compared
	// with NULL afterwards.
	std::string old = saved != NULL ? saved : "";
	setenv("TZ", "Asia/Tokyo", 1);
	tzset();
	// 2024-05-01 12:34:56 on the wall clock.
	int64 wall = (int64)1714566896 * 1000000;
	EXPECT_EQ(wall_time(wall), "2024-05-01 12:34:56");
	EXPECT_EQ(iso_time(wall), "2024-05-01T12:34:56+09:00");
	setenv("TZ", "America/New_York", 1);
	tzset();
	EXPECT_EQ(iso_time(wall), "2024-05-01T12:34:56-04:00");
	// January has New York's winter offset, -05:00, where May had -04:00: the offset belongs to
	// the time shown, not to today.
	EXPECT_EQ(iso_time((int64)1704067200 * 1000000), "2024-01-01T00:00:00-05:00");
	// A negative time means none is known and gives an empty text.
	EXPECT_EQ(iso_time(-1), "");
	if (saved != NULL)
		setenv("TZ", old.c_str(), 1);
	else
		unsetenv("TZ");
	tzset();
}

TEST(ProgressLine, SaysShareRateTimeLeftAndTheEntryWithinTheWidth)
{
	// 50 of 100 MB in 10 seconds is 50% at 5 MB/s, and the other 50 MB need 10 seconds more.
	std::string line = ProgressLine::Format(50000000, 100000000, 10.0, "docs/a.txt", 80);
	EXPECT_EQ(line, " 50% 50.0 MB  5.0 MB/s  0:10  docs/a.txt");
	std::string longName(200, 'x');
	// A total and an elapsed time of zero must not lead to a division by zero.
	line = ProgressLine::Format(1, 0, 0.0, "長い/" + longName, 40);
	// The width is in columns but size() counts bytes: "…" takes one column and three bytes, hence
	// the 2 extra. The name is cut at its front, so its end stays readable.
	EXPECT_LE(line.size(), 40u + 2);
	EXPECT_NE(line.find("…x"), std::string::npos);
}

TEST(ProgressLine, DrawsWhileACallWorksOnAnotherThreadAndStopsAtOnce)
{
	for (int round = 0; round < 3; round++) {
		TNorpaProgress progress;
		progress.SetTotals(100, 1000000);
		std::atomic<bool> done{false};
		// Changes the progress without pause while the line reads it from another thread.
		std::thread call([&] {
			for (uint64 i = 0; !done; i++) {
				progress.SetEntry(("dir/entry" + std::to_string(i)).c_str());
				progress.SetDone(i % 100, (i * 997) % 1000000);
			}
		});
		{
			ProgressLine line(&progress, true);
			std::this_thread::sleep_for(std::chrono::milliseconds(700));
			line.Stop();
			// A second Stop must do no harm, and neither must the destructor that follows it.
			line.Stop();
		}
		// The worker is ended and joined before progress goes out of scope, as it writes to it
		// until then.
		done = true;
		call.join();
	}
}

TEST(Interrupt, ACtrlCBeforeTheNextCallSetsBackItsProgressStillStopsIt)
{
	TNorpaProgress progress;
	catch_interrupts(&progress);
	ASSERT_FALSE(interrupted());
	// raise returns only after the handler has run, so the flags can be checked at once.
	raise(SIGINT);
	EXPECT_TRUE(interrupted());
	EXPECT_TRUE(progress.IsCanceled());
	// The next call's progress starts from nothing done, and still canceled.
	reset_progress(&progress);
	EXPECT_TRUE(progress.IsCanceled());
	// The handler must let go of progress, a local, before the test returns; then SIGINT gets its
	// default action back.
	catch_interrupts(nullptr);
	signal(SIGINT, SIG_DFL);
}
