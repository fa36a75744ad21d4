// Extraction and conversion through a real archive window, timed against the
// add-on called directly and against bsdtar, in one run:
//   melt_bench DATA_FOLDER [ROUNDS]
// DATA_FOLDER holds mixed.zip and mixed.tar.zst (bench/setup makes them).
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <Entry.h>
#include <Handler.h>
#include <Message.h>
#include <OS.h>
#include <TextControl.h>
#include <Window.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "Server.h"
#include "TKVLApp.h"
#include "TNorpaArchiver.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"

using Clock = std::chrono::steady_clock;

namespace
{
// Carries a job into the window's own thread: added to the window as a handler, it gets the 'brun'
// message there and calls the function whose address the message holds.
class Runner : public BHandler
{
public:
	Runner() : BHandler("bench runner") {}
	void MessageReceived(BMessage* message) override
	{
		void* job = nullptr;
		message->FindPointer("job", &job);
		(*static_cast<std::function<void()>*>(job))();
		// Set after the job has returned, so whoever sees it true also sees what the job wrote,
		// such as the writer and status variables in main().
		fDone = true;
	}
	std::atomic<bool> fDone{false};
};

// Runs job on the window's thread and waits, keeping the display going.
void on_window(BWindow* window, Runner* runner, std::function<void()> job)
{
	// Cleared before the message is posted; clearing it later could wipe out the mark of a job
	// that had already finished, and the wait would not end.
	runner->fDone = false;
	BMessage message('brun');
	// Just the address of this call's own copy travels in the message, so the function must not
	// return before the job has run. The wait below ensures that.
	message.AddPointer("job", &job);
	window->PostMessage(&message, runner);
	BPrivate::server::RunUntil([&] { return runner->fDone.load(); });
}

// Runs a command with its output discarded and returns the raw wait status, in which an exit code
// sits in the high byte: a program that cannot be started gives 127 << 8. The child leaves through
// _exit() so that it does not flush its copy of the parent's stdio buffers.
int spawn(const std::vector<std::string>& argv)
{
	pid_t pid = fork();
	if (pid == 0) {
		int null = open("/dev/null", O_WRONLY);
		dup2(null, 1);
		dup2(null, 2);
		std::vector<char*> args;
		for (const std::string& a : argv)
			args.push_back(const_cast<char*>(a.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	int status = 0;
	waitpid(pid, &status, 0);
	return status;
}

// The sync pushes the previous run's dirty pages to disk here, outside the timed part, instead of
// during the next run.
void clean(const std::string& dir)
{
	spawn({"rm", "-rf", dir});
	spawn({"mkdir", "-p", dir});
	spawn({"sync"});
}

// Only run() is timed. The result is the upper middle of the sorted times: 1.2, 1.0 and 1.5 give
// 1.2, and with four rounds it is the third. At least one round is needed, as there is no median
// of nothing.
double median_seconds(int rounds, const std::function<void()>& reset,
                      const std::function<void()>& run)
{
	std::vector<double> all;
	for (int i = 0; i < rounds; i++) {
		reset();
		auto start = Clock::now();
		run();
		all.push_back(std::chrono::duration<double>(Clock::now() - start).count());
	}
	std::sort(all.begin(), all.end());
	return all[all.size() / 2];
}

entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}
} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s DATA_FOLDER [ROUNDS]\n", argv[0]);
		return 2;
	}
	// Has to come before the application object is made, because Qt picks its platform when it
	// starts.
	setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
	       1);
	std::string data = argv[1];
	int rounds = argc > 2 ? atoi(argv[2]) : 3;
	std::string out = data + "/melt-bench-out";

	// readlink() adds no terminator, so one byte is held back for it; a failed call leaves an
	// empty string.
	char exe[4096];
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	exe[length > 0 ? length : 0] = '\0';
	gAppPrivacy.AnaExePath(exe);
	korvel::TKVLApp* app = new korvel::TKVLApp("application/x-vnd.vintoro-melt-bench");
	(void)app;

	printf("%-34s %10s %10s %8s\n", "", "window", "other", "ratio");
	for (const char* name : {"mixed.zip", "mixed.tar.zst"}) {
		std::string archive = data + "/" + name;
		TVArchiverWin* window = new TVArchiverWin(BRect(50, 50, 650, 450), ref_for(archive), NULL);
		Runner* runner = new Runner();
		if (window->Lock()) {
			window->AddHandler(runner);
			// The same folder that clean() empties and the other two runs extract into.
			window->View()->DestField()->SetText(out.c_str());
			window->Unlock();
		}
		window->Show();
		TVArchiverView* view = window->View();

		double viaWindow = median_seconds(
		    rounds, [&] { clean(out); },
		    [&] { on_window(window, runner, [&] { view->MenuMeltAllClicked(); }); });
		// Also posted to the window's thread, so the cost of handing over the job is in both
		// figures and cancels out of the comparison. A window time of 2.2 s against 2.0 s here
		// prints as 1.10x.
		double addOn = median_seconds(
		    rounds, [&] { clean(out); },
		    [&] { on_window(window, runner, [&] { view->CurArcver()->MeltAll(out.c_str()); }); });
		double tool = median_seconds(
		    rounds, [&] { clean(out); },
		    [&] {
			    spawn({"bsdtar", "-xf", archive, "-C", out});
		    });
		printf("extract %-26s %9.2fs %9.2fs %7.2fx  (the add-on alone)\n", name, viaWindow, addOn,
		       viaWindow / addOn);
		printf("extract %-26s %9.2fs %9.2fs %7.2fx  (bsdtar -xf)\n", name, viaWindow, tool,
		       viaWindow / tool);

		if (std::string(name) == "mixed.zip") {
			std::string target = data + "/melt-bench.tar.zst";
			TNorpaArchiver* writer = NULL;
			on_window(window, runner, [&] {
				for (TNorpaArchiver* a : *view->Archivers()) {
					int32 count = 0;
					const translation_format* f = a->OutputFormats(&count);
					if (count > 0 && std::string(f->MIME) == "application/x-zstd-compressed-tar")
						writer = a;
				}
			});
			status_t status = B_OK;
			// Each round converts the zip afresh: the window is put back on it.
			double convert = median_seconds(
			    rounds,
			    [&] {
				    unlink(target.c_str());
				    spawn({"sync"});
				    on_window(window, runner, [&] {
					    view->ClearInfos();
					    view->OpenArc(ref_for(archive), view->FindMelter(ref_for(archive)));
				    });
			    },
			    [&] {
				    on_window(window, runner, [&] {
					    status = view->SaveArc(view->CurArc(), ref_for(target), writer);
				    });
			    });
			double tools = median_seconds(
			    rounds,
			    [&] {
				    clean(out);
				    unlink(target.c_str());
			    },
			    [&] {
				    // The peer needs two steps, unpacking to out and packing from there, and both
				    // fall within its time.
				    spawn({"bsdtar", "-xf", archive, "-C", out});
				    spawn({"bsdtar", "--zstd", "-cf", target, "-C", out, "."});
			    });
			printf("convert zip -> tar.zst             %9.2fs %9.2fs %7.2fx  (bsdtar -xf + "
			       "bsdtar --zstd -cf)%s\n",
			       convert, tools, convert / tools, status == B_OK ? "" : "  SAVE FAILED");
			unlink(target.c_str());
		}
		if (window->Lock()) {
			// The runner is taken out of the window before it is deleted below. Quit() needs the
			// lock and destroys the window, hence no Unlock() after it.
			window->RemoveHandler(runner);
			window->Quit();
		}
		delete runner;
	}
	clean(out);
	spawn({"rm", "-rf", out});
	return 0;
}
