// A big folder dropped on an empty archive window and saved as zip, side by side with
// `bsdtar -a -cf x.zip` of the same folder in the same run: time to the rows, time of the
// save, and the records' memory per file.
//
//   folder_drop_bench FOLDER [ROUNDS]     (from the folder that holds the add-ons)
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>

#include <Application.h>
#include <ColumnListView.h>
#include <Handler.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <Window.h>

#include "Globals.h"
#include "MessageCodes.h"
#include "Server.h"
#include "TNorpaArchiver.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"

extern char** environ;

namespace
{

// The key is matched at the start of a line and includes the colon, as in "VmRSS:". Answers 0 when
// the file cannot be opened or has no such line.
long status_kb(const char* key)
{
	FILE* file = fopen("/proc/self/status", "r");
	if (file == NULL)
		return 0;
	char line[256];
	long value = 0;
	size_t length = strlen(key);
	while (fgets(line, sizeof(line), file) != NULL) {
		if (strncmp(line, key, length) == 0) {
			value = atol(line + length);
			break;
		}
	}
	fclose(file);
	return value;
}

// Runs a program found through PATH, its output thrown away, and waits for its end. argv must end
// with NULL. Answers the wall time in seconds, start of the process included, or -1 when it could
// not be started.
double run_seconds(const char* const* argv)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	bigtime_t start = system_time();
	pid_t pid;
	if (posix_spawnp(&pid, argv[0], &actions, NULL, const_cast<char**>(argv), environ) != 0)
		return -1;
	int status = 0;
	waitpid(pid, &status, 0);
	posix_spawn_file_actions_destroy(&actions);
	return (system_time() - start) / 1e6;
}

// Runs a job on the window's thread, as its messages are.
class Runner : public BHandler
{
public:
	Runner() : BHandler("bench runner") {}
	void MessageReceived(BMessage* message) override
	{
		void* job = NULL;
		// The pointer leads to the function object in run_on's frame, which is still there because
		// run_on waits for done. done is set even without a job, so the waiter is not left
		// hanging.
		if (message->FindPointer("job", &job) == B_OK)
			(*static_cast<std::function<void()>*>(job))();
		done = true;
	}
	std::atomic<bool> done{false};
};

// Hands the job to the window's thread and keeps this thread serving the display until it has run.
// The caller can therefore let the job capture its locals by reference and read the results right
// after.
void run_on(BWindow* window, Runner* runner, std::function<void()> job)
{
	// Must come before the post: a true left from the last job would end the wait at once, and
	// setting it later could wipe out the new answer.
	runner->done = false;
	BMessage message('brun');
	message.AddPointer("job", &job);
	window->PostMessage(&message, runner);
	BPrivate::server::RunUntil([&] { return runner->done.load(); });
}

TVArchiverWin* new_window()
{
	// The window is built on another thread so that this one can serve the display meanwhile.
	// launch::async matters: a deferred call would never report ready to the zero-length wait
	// below, and the loop would not end.
	auto made = std::async(std::launch::async, [] {
		return new TVArchiverWin(BRect(40, 40, 839, 639), entry_ref(), NULL);
	});
	BPrivate::server::RunUntil(
	    [&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
	TVArchiverWin* window = made.get();
	window->Show();
	return window;
}

void close_window(BWindow* window)
{
	if (window->Lock())
		window->Quit();
	// Lets the display go round a few more times after the quit; the condition turns true at its
	// sixth check.
	int turns = 0;
	BPrivate::server::RunUntil([&] { return ++turns > 5; });
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
		return 2;
	}
	gAppPrivacy.AnaExePath(argv[0]);
	int rounds = argc > 2 ? atoi(argv[2]) : 3;
	new BApplication("application/x-vnd.vintoro-folder-drop-bench");
	std::string folder = argv[1];
	// The process id in the names keeps two runs at the same time from writing to each other's
	// archives.
	std::string out = std::string(getenv("TMPDIR") != NULL ? getenv("TMPDIR") : "/tmp") +
	                  "/folder-drop-bench-" + std::to_string(getpid());
	std::string ours = out + "-ours.zip", theirs = out + "-bsdtar.zip";

	// Opens and closes one window before measuring, so what only a first window costs does not
	// fall into round 0.
	close_window(new_window());
	printf("%-6s %9s %9s %9s %10s %9s %9s\n", "round", "files", "rows_s", "save_s", "bsdtar_s",
	       "save/bt", "B/file");
	for (int i = 0; i < rounds; i++) {
		// Both programs start each round without an archive from the round before.
		unlink(ours.c_str());
		unlink(theirs.c_str());
		// Splits /data/photos into /data and photos, so that bsdtar, sent to the parent by -C,
		// names its entries below photos/. This needs a path with a slash in it and none at its
		// end.
		std::string parent = folder.substr(0, folder.find_last_of('/'));
		std::string leaf = folder.substr(folder.find_last_of('/') + 1);
		const char* tool[] = {"bsdtar", "-a",           "-cf",        theirs.c_str(),
		                      "-C",     parent.c_str(), leaf.c_str(), NULL};
		double bsdtar = run_seconds(tool);

		TVArchiverWin* window = new_window();
		Runner* runner = new Runner();
		if (window->Lock()) {
			window->AddHandler(runner);
			window->Unlock();
		}
		TVArchiverView* view = window->View();
		// Read after the window is up, so the difference taken after the drop leaves out the
		// window itself.
		long before = status_kb("VmRSS:");
		size_t files = 0;
		bigtime_t start = system_time();
		// Calls RefsReceived directly on the window's thread and counts the rows in the same job,
		// so rows_s ends when that call has returned and the rows are there.
		run_on(window, runner, [&] {
			BMessage drop(B_REFS_RECEIVED);
			entry_ref ref;
			get_ref_for_path(folder.c_str(), &ref);
			drop.AddRef(FIELD_REFS, &ref);
			view->RefsReceived(&drop);
			files = view->ItemInfos().size();
		});
		double rows = (system_time() - start) / 1e6;
		long after = status_kb("VmRSS:");

		TNorpaArchiver* zip = NULL;
		for (TNorpaArchiver* archiver : *view->Archivers()) {
			int32 count = 0;
			const translation_format* formats = archiver->OutputFormats(&count);
			// Takes the first archiver that writes application/zip. The type check passes over a
			// format that has the same MIME type but the type ZAES.
			for (int32 f = 0; formats != NULL && f < count; f++)
				if (zip == NULL && strcmp(formats[f].MIME, "application/zip") == 0 &&
				    formats[f].type != 'ZAES')
					zip = archiver;
		}
		status_t saved = B_ERROR;
		start = system_time();
		run_on(window, runner, [&] {
			entry_ref target;
			get_ref_for_path(ours.c_str(), &target);
			saved = view->SaveArc(entry_ref(), target, zip);
		});
		double save = (system_time() - start) / 1e6;
		// A save/bt below 1 means the save was faster than bsdtar. B/file turns kB into bytes:
		// 51200 kB more for 100000 files prints 524. The max avoids a division by zero for an
		// empty folder.
		printf("%-6d %9zu %9.2f %9.2f %10.2f %9.2f %9.0f%s\n", i, files, rows, save, bsdtar,
		       save / bsdtar, (after - before) * 1024.0 / std::max<size_t>(files, 1),
		       saved == B_OK ? "" : "  (save failed)");
		fflush(stdout);
		if (window->Lock()) {
			// The window must let go of the runner before it closes, as the runner is deleted here
			// afterwards.
			window->RemoveHandler(runner);
			window->Unlock();
		}
		close_window(window);
		delete runner;
	}
	unlink(ours.c_str());
	unlink(theirs.c_str());
	return 0;
}
