// A save killed with SIGKILL at random moments: the target's path always
// holds a whole archive, the complete old one or the complete new one, as
// the real tools read it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "ArcWindowTestUtil.h"
#include "TempFolder.h"

extern char** environ;

using namespace arc_test;

namespace
{
std::string victim_path()
{
	char exe[4096];
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if (length <= 0)
		return "";
	exe[length] = '\0';
	std::string path(exe);
	return path.substr(0, path.find_last_of('/') + 1) + "va_save_victim";
}

struct Victim {
	pid_t pid = -1;
	FILE* out = nullptr;
};

Victim start(const std::vector<std::string>& args)
{
	Victim victim;
	int pipeFds[2];
	if (pipe(pipeFds) != 0)
		return victim;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
	std::vector<char*> argv;
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	posix_spawn(&victim.pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeFds[1]);
	victim.out = fdopen(pipeFds[0], "r");
	return victim;
}

std::string next_line(FILE* in)
{
	char line[256];
	if (fgets(line, sizeof(line), in) == nullptr)
		return "";
	return line;
}

// The entries bsdtar lists, or "" when it cannot read the whole archive.
std::string whole_listing(const std::string& archive)
{
	int status = 0;
	std::string listing =
	    run("bsdtar -tf " + shq(archive) + " 2>/dev/null | LC_ALL=C sort", &status);
	int verify = 0;
	run("bsdtar -xOf " + shq(archive) + " > /dev/null 2>&1", &verify);
	return status == 0 && verify == 0 ? listing : "";
}

// What a killed save left beside the target, besides the files named: each is empty (the
// hidden name a save takes first) or a whole archive, never a partial one.
std::string partial_files(const std::string& folder, const std::vector<std::string>& known)
{
	std::string partial;
	std::string names = run("ls -A " + shq(folder));
	for (size_t at = 0, end; at < names.size(); at = end + 1) {
		end = names.find('\n', at);
		if (end == std::string::npos)
			end = names.size();
		std::string name = names.substr(at, end - at);
		std::string path = folder + "/" + name;
		struct stat st;
		if (name.empty() || std::find(known.begin(), known.end(), name) != known.end() ||
		    lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
			continue;
		if (whole_listing(path).empty())
			partial += name + " (" + std::to_string(st.st_size) + " bytes) ";
	}
	return partial;
}

class KillSaveTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fTmp.Path().empty());
		fVictim = victim_path();
		ASSERT_EQ(access(fVictim.c_str(), X_OK), 0) << fVictim;
		mkdir((fTmp / "temp").c_str(), 0755);
		setenv("TMPDIR", (fTmp / "temp").c_str(), 1);
		// Large enough that a save takes a while: 24 MB that do not compress.
		std::string big = fTmp / "big";
		run("mkdir -p " + shq(big) +
		    " && for i in $(seq 1 12); do head -c 2000000 /dev/urandom > " + shq(big) +
		    "/part$i.bin; done");
		fSource = fTmp / "source.zip";
		run("cd " + shq(big) + " && zip -q -0 -r " + shq(fSource) + " .");
		fTmp.Write("small/only-old.txt", "old");
	}
	void TearDown() override { unsetenv("TMPDIR"); }

	// Runs one save to the end and tells how long it took until the target was replaced:
	// kills are spread over that time, not over the listing and clean-up after it, which
	// a slow build stretches far more than the writing.
	double TimedSave(const std::vector<std::string>& args, const std::string& target)
	{
		struct stat before = {};
		stat(target.c_str(), &before);
		Victim victim = start(args);
		EXPECT_EQ(next_line(victim.out), "saving\n");
		auto saving = std::chrono::steady_clock::now();
		double replaced = -1;
		while (waitpid(victim.pid, nullptr, WNOHANG) == 0) {
			struct stat now = {};
			if (replaced < 0 && stat(target.c_str(), &now) == 0 && now.st_ino != before.st_ino)
				replaced = std::chrono::duration<double>(std::chrono::steady_clock::now() - saving)
				               .count();
			if (replaced >= 0)
				break;
			usleep(1000);
		}
		EXPECT_EQ(next_line(victim.out), "saved\n");
		fclose(victim.out);
		waitpid(victim.pid, nullptr, 0);
		EXPECT_GE(replaced, 0) << "the target was never replaced";
		return replaced;
	}

	TempFolder fTmp;
	std::string fVictim;
	std::string fSource;
};
} // namespace

TEST_F(KillSaveTest, AKilledSaveLeavesTheOldOrTheNewArchiveWhole)
{
	std::string target = fTmp / "target.tar.zst";
	std::string mime = "application/x-zstd-compressed-tar";
	auto makeOld = [&] {
		run("rm -f " + shq(target) + " && bsdtar --zstd -cf " + shq(target) + " -C " +
		    shq(fTmp / "small") + " only-old.txt");
	};
	std::vector<std::string> saveAs = {fVictim, fSource, fTmp.Path(), "target.tar.zst", mime};

	// The complete new archive, and how long writing it takes.
	makeOld();
	std::string oldListing = whole_listing(target);
	ASSERT_EQ(oldListing, "only-old.txt\n");
	double duration = TimedSave(saveAs, target);
	std::string newListing = whole_listing(target);
	ASSERT_NE(newListing.find("part12.bin"), std::string::npos) << newListing;
	std::string newSha = sha_of(target);

	std::mt19937 random(std::random_device{}());
	std::uniform_real_distribution<double> moment(0, duration * 1.1);
	int sawOld = 0, sawNew = 0;
	for (int round = 0; round < 20; round++) {
		makeOld();
		std::string oldSha = sha_of(target);
		Victim victim = start(saveAs);
		ASSERT_EQ(next_line(victim.out), "saving\n");
		usleep(useconds_t(moment(random) * 1e6));
		kill(victim.pid, SIGKILL);
		waitpid(victim.pid, nullptr, 0);
		fclose(victim.out);
		std::string listing = whole_listing(target);
		SCOPED_TRACE("round " + std::to_string(round));
		if (sha_of(target) == oldSha) {
			EXPECT_EQ(listing, oldListing);
			sawOld++;
		} else {
			EXPECT_EQ(listing, newListing);
			sawNew++;
		}
	}
	printf("killed 20 saves: %d left the old archive, %d the new one (a save takes %.2f s)\n",
	       sawOld, sawNew, duration);
	EXPECT_GT(sawOld, 0);
}

TEST_F(KillSaveTest, AKilledSaveOverItselfLeavesAWholeArchive)
{
	std::string target = fTmp / "self.zip";
	run("cp " + shq(fSource) + " " + shq(target));
	std::string listing = whole_listing(target);
	ASSERT_FALSE(listing.empty());
	std::vector<std::string> save = {fVictim, target, fTmp.Path(), "self.zip", "self"};
	double duration = TimedSave(save, target);
	std::mt19937 random(std::random_device{}());
	std::uniform_real_distribution<double> moment(0, duration * 1.1);
	for (int round = 0; round < 6; round++) {
		Victim victim = start(save);
		ASSERT_EQ(next_line(victim.out), "saving\n");
		usleep(useconds_t(moment(random) * 1e6));
		kill(victim.pid, SIGKILL);
		waitpid(victim.pid, nullptr, 0);
		fclose(victim.out);
		SCOPED_TRACE("round " + std::to_string(round));
		EXPECT_EQ(whole_listing(target), listing);
		int status = 0;
		run("unzip -tq " + shq(target) + " >/dev/null 2>&1", &status);
		EXPECT_EQ(status, 0);
		EXPECT_EQ(partial_files(fTmp.Path(), {"source.zip", "self.zip"}), "");
	}
}
