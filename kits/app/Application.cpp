// The application: its looper on a thread of its own, the main thread given
// to the display server while Run() lasts.
#include <Application.h>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Message.h>
#include <MessagePrivate.h>
#include <MessengerPrivate.h>
#include <Resources.h>
#include <Roster.h>
#include <ThreadTable.h>
#include <Window.h>

#include "Server.h"
#include "SingleLaunch.h"
#include "WindowPrivate.h"

BApplication* be_app = NULL;
BMessenger be_app_messenger;

struct BApplication::Data {
	std::string signature;
	status_t status = B_NO_INIT;
	std::atomic<bool> running{false};
	std::atomic<bool> launching{true};
	std::atomic<bool> quitEarly{false};
	bool cursorHidden = false;
	bigtime_t pulseRate = 500000;
};

namespace
{

// Only a window thread that hangs in its ending makes the quit wait this long.
const bigtime_t kEndingTimeout = 10000000;

// The command line of this process, without the program itself.
std::vector<std::string> command_line_arguments()
{
	std::vector<std::string> arguments;
	int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return arguments;
	std::string all;
	char buffer[4096];
	ssize_t got;
	while ((got = read(fd, buffer, sizeof(buffer))) > 0)
		all.append(buffer, got);
	close(fd);
	size_t start = 0;
	bool first = true;
	while (start < all.size()) {
		size_t end = all.find('\0', start);
		if (end == std::string::npos)
			end = all.size();
		if (!first)
			arguments.push_back(all.substr(start, end - start));
		first = false;
		start = end + 1;
	}
	return arguments;
}

// The window behind the messenger, locked; NULL when it is gone.
BWindow* locked_window(const BMessenger& messenger)
{
	if (!messenger.LockTarget())
		return NULL;
	BLooper* looper = NULL;
	messenger.Target(&looper);
	BWindow* window = dynamic_cast<BWindow*>(looper);
	if (window == NULL && looper != NULL)
		looper->Unlock();
	return window;
}

// Quits, newest first, the windows this thread may quit; when asking, each is
// asked first and the first refusal stops. Returns false on a refusal, and
// sets *quit to how many were quit.
bool quit_windows(bool ask, int32* quit)
{
	*quit = 0;
	std::vector<BMessenger> windows = BWindow::Private::QuittableWindows(find_thread(NULL));
	for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
		BWindow* window = locked_window(*at);
		if (window == NULL)
			continue;
		if (ask && !window->QuitRequested()) {
			window->Unlock();
			return false;
		}
		window->Quit();
		(*quit)++;
	}
	return true;
}

bool valid_signature(const char* signature)
{
	if (signature == NULL || strncasecmp(signature, "application/", 12) != 0)
		return false;
	size_t length = strlen(signature);
	return length > 12 && length < B_MIME_TYPE_LENGTH;
}

} // namespace

BApplication::BApplication(const char* signature)
    : BLooper("application", B_NORMAL_PRIORITY), fAppData(new Data)
{
	_Init(signature, NULL);
}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper("application", B_NORMAL_PRIORITY), fAppData(new Data)
{
	_Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error)
{
	status_t status = B_OK;
	if (be_app != NULL)
		status = B_ALREADY_RUNNING;
	else if (!valid_signature(signature))
		status = B_BAD_VALUE;
	fAppData->signature = signature != NULL ? signature : "";
	// A second launch of a single-launch application ends here: the running
	// instance has taken its documents.
	if (status == B_OK &&
	    BPrivate::SingleLaunch::Claim(signature, command_line_arguments()) == B_ALREADY_RUNNING)
		exit(0);
	if (status == B_OK && !BPrivate::server::Start()) {
		BPrivate::SingleLaunch::StopApplication();
		status = B_ERROR;
	}
	fAppData->status = status;
	if (error != NULL)
		*error = status;
	if (status != B_OK)
		return;
	be_app = this;
	be_app_messenger = BMessenger(this, this);
}

BApplication::~BApplication()
{
	// Windows left over are closed with the application. A handler still
	// running may show another meanwhile, so look again until none is left.
	int32 quit;
	do
		quit_windows(false, &quit);
	while (quit > 0);
	// Windows that quit on their own may still be ending.
	BPrivate::ThreadTable::JoinEnding(kEndingTimeout);
	if (be_app == this) {
		BPrivate::SingleLaunch::StopApplication();
		be_app = NULL;
		be_app_messenger = BMessenger();
	}
	delete fAppData;
}

status_t BApplication::InitCheck() const
{
	return fAppData->status;
}

thread_id BApplication::Run()
{
	if (fAppData->status != B_OK)
		return fAppData->status;
	if (fAppData->running)
		return B_ALREADY_RUNNING;
	if (fAppData->quitEarly.exchange(false))
		return B_OK;

	// Documents named on the command line come before ReadyToRun.
	BMessage refs(B_REFS_RECEIVED);
	for (const std::string& argument : command_line_arguments()) {
		struct stat info;
		entry_ref ref;
		if (argument.empty() || stat(argument.c_str(), &info) != 0)
			continue;
		if (get_ref_for_path(argument.c_str(), &ref) == B_OK)
			refs.AddRef("refs", &ref);
	}
	if (!refs.IsEmpty())
		PostMessage(&refs);
	PostMessage(B_READY_TO_RUN);

	fAppData->running = true;
	thread_id thread = BLooper::Run();
	if (thread < 0) {
		fAppData->running = false;
		return thread;
	}
	// Later launches are taken once this launch's own messages are queued.
	BPrivate::SingleLaunch::ServeApplication(be_app_messenger);
	if (BPrivate::server::IsMainThread())
		BPrivate::server::Run();
	WaitForThread();
	// Windows that quit on their own are done with Qt before the caller
	// goes on to quit the process.
	BPrivate::ThreadTable::JoinEnding(kEndingTimeout);
	fAppData->running = false;
	return thread;
}

void BApplication::Quit()
{
	if (!fAppData->running) {
		// Before Run(): Run() then returns at once.
		fAppData->quitEarly = true;
		return;
	}
	if (Thread() == find_thread(NULL)) {
		BLooper::Quit();
		return;
	}
	// From another thread the loop is asked to end and nobody waits for it:
	// the caller may be a window that the loop is quitting right now.
	BMessage* marker = new BMessage(B_QUIT_REQUESTED);
	BMessage::Private(marker).SetQuitMarker(true);
	BMessenger self(this);
	BMessenger::Private(self).SendOwned(marker, B_INFINITE_TIMEOUT);
	while (IsLocked())
		Unlock();
}

void BApplication::LoopEnded()
{
	// The application object belongs to its creator; only the display stops.
	BPrivate::SingleLaunch::StopApplication();
	BPrivate::server::Stop();
}

bool BApplication::QuitRequested()
{
	// A window's thread may want the application (a BAutolock on be_app,
	// be_app->Quit()) while we wait for that window, so we let go meanwhile.
	int32 held = 0;
	for (; IsLocked(); held++)
		Unlock();
	int32 quit;
	bool agreed = quit_windows(true, &quit);
	while (held-- > 0)
		Lock();
	return agreed;
}

void BApplication::ReadyToRun() {}
void BApplication::ArgvReceived(int32, char**) {}
void BApplication::RefsReceived(BMessage*) {}
void BApplication::AboutRequested() {}
void BApplication::AppActivated(bool) {}
void BApplication::Pulse() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	switch (message->what) {
	case B_READY_TO_RUN:
		ReadyToRun();
		fAppData->launching = false;
		break;
	case B_REFS_RECEIVED:
		RefsReceived(message);
		break;
	case B_ARGV_RECEIVED: {
		int32 argc = 0;
		message->FindInt32("argc", &argc);
		std::vector<std::string> strings;
		const char* argument;
		for (int32 i = 0; message->FindString("argv", i, &argument) == B_OK; i++)
			strings.push_back(argument);
		std::vector<char*> argv;
		for (std::string& s : strings)
			argv.push_back(&s[0]);
		argv.push_back(NULL);
		ArgvReceived(int32(strings.size()), argv.data());
		break;
	}
	case B_ABOUT_REQUESTED:
		AboutRequested();
		break;
	case B_APP_ACTIVATED: {
		bool active = false;
		message->FindBool("active", &active);
		AppActivated(active);
		break;
	}
	case B_PULSE:
		Pulse();
		break;
	case B_QUIT_REQUESTED:
		if (QuitRequested())
			Quit();
		break;
	default:
		BLooper::DispatchMessage(message, handler);
		break;
	}
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::SetPulseRate(bigtime_t rate)
{
	fAppData->pulseRate = rate;
}

int32 BApplication::CountWindows() const
{
	return BWindow::Private::CountWindows();
}

BWindow* BApplication::WindowAt(int32 index) const
{
	return BWindow::Private::WindowAt(index);
}

bool BApplication::IsLaunching() const
{
	return fAppData->launching;
}

const char* BApplication::Signature() const
{
	return fAppData->signature.c_str();
}

status_t BApplication::GetAppInfo(app_info* info) const
{
	if (info == NULL)
		return B_BAD_VALUE;
	if (fAppData->status != B_OK)
		return B_NO_INIT;
	info->thread = Thread();
	info->team = getpid();
	info->port = -1;
	info->flags = BPrivate::SingleLaunch::AppFlags(AppResources());
	strncpy(info->signature, fAppData->signature.c_str(), sizeof(info->signature) - 1);
	info->signature[sizeof(info->signature) - 1] = '\0';
	char path[B_PATH_NAME_LENGTH];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return B_ERROR;
	path[length] = '\0';
	return get_ref_for_path(path, &info->ref);
}

BResources* BApplication::AppResources()
{
	static std::once_flag sOnce;
	static BResources* sResources = NULL;
	std::call_once(sOnce, [] {
		BResources* resources = new BResources;
		if (resources->SetToExecutable() == B_OK)
			sResources = resources;
		else
			delete resources;
	});
	return sResources;
}

void BApplication::ShowCursor()
{
	fAppData->cursorHidden = false;
}
void BApplication::HideCursor()
{
	fAppData->cursorHidden = true;
}
void BApplication::ObscureCursor() {}
bool BApplication::IsCursorHidden() const
{
	return fAppData->cursorHidden;
}

status_t BApplication::Perform(perform_code code, void* arg)
{
	return BLooper::Perform(code, arg);
}
