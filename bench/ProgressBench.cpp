// The progress window's cost and its answers, through a real archive window and
// the real add-ons:
//   progress_bench EXTRACT_ARCHIVE BIG_TAR_BZ2 [ROUNDS]
// 1. extraction of EXTRACT_ARCHIVE with the progress window (a session: the
//    record handed to the add-on, the window on its pulse) against the same
//    call without, in alternate rounds (ratio of the medians);
// 2. cancel latency: 20 extractions of BIG_TAR_BZ2 cancelled at random moments,
//    from Cancel() to the call's return (median and max);
// 3. opening BIG_TAR_BZ2 as the program does: from making the window to the
//    window on screen, and to the listing's progress window on screen.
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
#include <random>
#include <string>
#include <vector>

#include <QWidget>

#include <Entry.h>
#include <Handler.h>
#include <Message.h>
#include <OS.h>
#include <TextControl.h>
#include <Window.h>

#include "Globals.h"
#include "Server.h"
#include "ServerPrivate.h"
#include "TKVLApp.h"
#include "TNorpaArchiver.h"
#include "TProgressWindow.h"
#include "TVArchiverView.h"
#include "TVArchiverWin.h"
#include "WindowPrivate.h"

namespace
{
// Carries a closure to the window's thread. The window has this handler attached, so a message
// posted to it runs the closure there, where the program's own view code would run.
class Runner : public BHandler
{
public:
	Runner() : BHandler("bench runner") {}
	void MessageReceived(BMessage* message) override
	{
		// The message carries only the address of the std::function, not a copy, so whoever posts
		// it must keep the closure alive until fDone turns true.
		void* job = nullptr;
		message->FindPointer("job", &job);
		(*static_cast<std::function<void()>*>(job))();
		fDone = true;
	}
	// Set on the window's thread after the job returns and polled from the main thread, hence
	// atomic.
	std::atomic<bool> fDone{false};
};

// Returns at once, with the job still pending. fDone is cleared before posting, since clearing it
// afterwards could wipe out the flag of a job that had already finished.
void start_on(BWindow* window, Runner* runner, std::function<void()>* job)
{
	runner->fDone = false;
	BMessage message('brun');
	message.AddPointer("job", job);
	window->PostMessage(&message, runner);
}

// The blocking form of start_on(). Waiting for fDone keeps the by-value job, and whatever it
// captured by reference, alive while the other thread uses it.
void on_window(BWindow* window, Runner* runner, std::function<void()> job)
{
	start_on(window, runner, &job);
	BPrivate::server::RunUntil([&] { return runner->fDone.load(); });
}

// Leaves dir existing and empty. The sync flushes earlier rounds' pending writes, so the next
// timed run does not pay for them.
void clean(const std::string& dir)
{
	std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && sync";
	if (system(command.c_str()) != 0)
		fprintf(stderr, "cannot clean %s\n", dir.c_str());
}

entry_ref ref_for(const std::string& path)
{
	entry_ref ref;
	get_ref_for_path(path.c_str(), &ref);
	return ref;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper of the two middle
// values: 20 latencies yield index 10, the eleventh smallest.
double median(std::vector<double> all)
{
	std::sort(all.begin(), all.end());
	return all[all.size() / 2];
}

// Asks the Qt widget behind the window instead of the BWindow; a window that has no widget yet
// counts as not visible.
bool visible(BWindow* window)
{
	QWidget* widget = BPrivate::server::WidgetFor(BWindow::Private(window).ServerId());
	return widget != nullptr && widget->isVisible();
}

// Finds the first progress window among the open windows by its dynamic type, or null. The pointer
// comes back unlocked, so callers lock before touching the window.
TProgressWindow* progress_window()
{
	for (const BMessenger& messenger : BWindow::Private::QuittableWindows(-1)) {
		BLooper* looper = nullptr;
		messenger.Target(&looper);
		if (auto* found = dynamic_cast<TProgressWindow*>(looper))
			return found;
	}
	return nullptr;
}

// Searches again after each Quit(), as the window found is gone by then. Going through a messenger
// means a window that has closed in between fails to lock and is not called.
void close_progress_windows()
{
	while (TProgressWindow* left = progress_window()) {
		BMessenger messenger(left);
		if (messenger.LockTarget())
			left->Quit();
	}
}

// Holds an archive window with a Runner attached for one scope. The destination is filled in under
// the window's lock before Show(); at the end the runner is detached before Quit() and deleted
// last, so the window does not go away still holding it.
struct OpenWindow {
	TVArchiverWin* window;
	Runner* runner = new Runner;
	OpenWindow(const std::string& archive, const std::string& out)
	{
		window = new TVArchiverWin(BRect(50, 50, 650, 450), ref_for(archive), NULL);
		if (window->Lock()) {
			window->AddHandler(runner);
			window->View()->DestField()->SetText(out.c_str());
			window->Unlock();
		}
		window->Show();
	}
	~OpenWindow()
	{
		if (window->Lock()) {
			window->RemoveHandler(runner);
			window->Quit();
		}
		delete runner;
	}
};
} // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: %s EXTRACT_ARCHIVE BIG_TAR_BZ2 [ROUNDS]\n", argv[0]);
		return 2;
	}
	// Must come before the application object is made, because Qt picks its platform plugin at
	// that point.
	setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
	       1);
	std::string extractArchive = argv[1];
	std::string big = argv[2];
	int rounds = argc > 3 ? atoi(argv[3]) : 5;
	std::string out = extractArchive + ".progress-bench-out";

	char exe[4096];
	// readlink() writes no terminator, so one byte is held back for it; a failure (-1) gives an
	// empty path.
	ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	exe[length > 0 ? length : 0] = '\0';
	gAppPrivacy.AnaExePath(exe);
	korvel::TKVLApp* app = new korvel::TKVLApp("application/x-vnd.vintoro-progress-bench");
	(void)app;

	{
		OpenWindow open(extractArchive, out);
		TVArchiverView* view = open.window->View();
		// Alternate rounds: the plain call, the call reporting to a record nobody
		// reads (what the add-on's reporting costs), and the call under a session.
		std::vector<double> times[3];
		// With 5 rounds this makes 15 calls, i % 3 choosing the kind: 0 plain, 1 record only, 2
		// full session. Interleaving spreads any drift of the machine over all three.
		for (int i = 0; i < rounds * 3; i++) {
			int kind = i % 3;
			clean(out);
			// Started after the cleaning. The time includes posting the job and waiting for it,
			// which is the same for each kind.
			auto start = std::chrono::steady_clock::now();
			on_window(open.window, open.runner, [&] {
				TNorpaArchiver* archiver = view->CurArcver();
				if (kind == 2) {
					TProgressSession progress(open.window, archiver, PROGRESS_EXTRACTING);
					progress.SetDestination(out);
					progress.End(archiver->MeltAll(out.c_str()));
				} else if (kind == 1) {
					// The record lives on this stack frame, so the add-on is given NULL again
					// before it goes out of scope.
					TNorpaProgress record;
					archiver->Perform(NORPA_PERFORM_SET_PROGRESS, &record);
					archiver->MeltAll(out.c_str());
					archiver->Perform(NORPA_PERFORM_SET_PROGRESS, NULL);
				} else
					archiver->MeltAll(out.c_str());
			});
			times[kind].push_back(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			close_progress_windows();
		}
		double plain = median(times[0]), reported = median(times[1]), window = median(times[2]);
		printf("extraction of %s: %.3f s with the progress window, %.3f s without, ratio %.4f\n",
		       extractArchive.c_str(), window, plain, window / plain);
		printf("  of which the add-on's reporting alone: %.3f s, ratio %.4f; the window over "
		       "that: ratio %.4f\n",
		       reported, reported / plain, window / reported);
	}

	{
		OpenWindow open(big, out);
		TVArchiverView* view = open.window->View();
		std::mt19937 random(std::random_device{}());
		std::vector<double> latencies;
		for (int i = 0; i < 20; i++) {
			clean(out);
			// Both atomics are written on the window's thread and read here; a non-null record
			// tells the main thread that the session exists and can be cancelled.
			std::atomic<TNorpaProgress*> record{nullptr};
			std::atomic<bigtime_t> returned{0};
			std::function<void()> melt = [&] {
				TProgressSession progress(open.window, view->CurArcver(), PROGRESS_EXTRACTING);
				record = progress.Progress();
				status_t status = view->CurArcver()->MeltAll(out.c_str());
				// Taken before End(), so the latency covers the extraction's return and not the
				// session's closing work.
				returned = system_time();
				progress.End(status);
			};
			// Not on_window(): the main thread has to stay free to cancel while the extraction
			// runs.
			start_on(open.window, open.runner, &melt);
			BPrivate::server::RunUntil([&] { return record.load() != nullptr; });
			// In microseconds: from 0.2 s to just under 1.5 s after the record appears.
			bigtime_t wait = 200000 + bigtime_t(random() % 1300000);
			bigtime_t at = system_time() + wait;
			BPrivate::server::RunUntil([&] { return system_time() >= at || open.runner->fDone; });
			bigtime_t canceled = system_time();
			record.load()->Cancel();
			BPrivate::server::RunUntil([&] { return open.runner->fDone.load(); });
			// An extraction that returned before Cancel() has no latency to measure, so the round
			// is left out of the median.
			if (returned.load() < canceled) {
				printf("  round %d: the extraction ended before the cancel\n", i + 1);
				continue;
			}
			// Microseconds to milliseconds: a return 12500 after the cancel counts as 12.5.
			latencies.push_back((returned.load() - canceled) / 1000.0);
			close_progress_windows();
		}
		if (!latencies.empty())
			printf("cancel latency over %zu cancels: median %.1f ms, max %.1f ms\n",
			       latencies.size(), median(latencies),
			       *std::max_element(latencies.begin(), latencies.end()));
	}

	{
		std::vector<double> toWindow, toProgress;
		for (int i = 0; i < rounds; i++) {
			// Taken before the constructor, so both figures include making the window; the time to
			// the progress window contains the time to the archive window.
			bigtime_t start = system_time();
			TVArchiverWin* window = new TVArchiverWin(BRect(50, 50, 650, 450), entry_ref(), NULL);
			window->OpenLater(ref_for(big));
			window->Show();
			BPrivate::server::RunUntil([&] { return visible(window); });
			toWindow.push_back((system_time() - start) / 1000.0);
			TProgressWindow* progress = nullptr;
			// Ten seconds at most, so a listing that shows no progress window cannot hang the run.
			bigtime_t give_up = system_time() + 10000000;
			BPrivate::server::RunUntil([&] {
				progress = progress_window();
				return (progress != nullptr && visible(progress)) || system_time() > give_up;
			});
			toProgress.push_back((system_time() - start) / 1000.0);
			// Stopped: the next round opens it afresh.
			if (progress != nullptr && progress->Lock()) {
				// Posted, so the window handles the cancel on its own thread once the lock is
				// released.
				progress->PostMessage(TProgressWindow::MSG_PROGRESS_CANCEL);
				progress->Unlock();
			}
			BMessenger messenger(window);
			if (messenger.LockTarget())
				window->Quit();
			close_progress_windows();
		}
		printf("opening %s: window on screen after %.0f ms, its progress after %.0f ms "
		       "(medians of %d)\n",
		       big.c_str(), median(toWindow), median(toProgress), rounds);
	}
	clean(out);
	// clean() leaves an empty folder behind; this removes that too.
	std::string command = "rm -rf '" + out + "'";
	(void)system(command.c_str());
	return 0;
}
