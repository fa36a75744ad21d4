// The application object. Run() gives the calling (main) thread to the
// display and runs the application's looper on a thread of its own; it
// returns when the application quits.
#ifndef _APPLICATION_H
#define _APPLICATION_H

#include <Looper.h>
#include <Messenger.h>

class BResources;
class BWindow;
struct app_info;

class BApplication : public BLooper
{
public:
	BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	status_t InitCheck() const;

	virtual thread_id Run();
	// From another thread: asks the loop to end and returns without waiting
	// (Run() returns once it has); the caller's locks are given up.
	virtual void Quit();
	// Asks, then quits, every window whose loop runs and every window this
	// thread built; the application's lock is let go while it waits for them.
	// A window not yet running on another thread is its builder's to quit.
	virtual bool QuitRequested();

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);
	virtual void RefsReceived(BMessage* message);
	virtual void AboutRequested();
	virtual void AppActivated(bool active);
	virtual void Pulse();

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	virtual void MessageReceived(BMessage* message);

	void SetPulseRate(bigtime_t rate);
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;
	bool IsLaunching() const;
	const char* Signature() const;
	status_t GetAppInfo(app_info* info) const;
	// The resources of the executable, or NULL when it has none.
	static BResources* AppResources();

	void ShowCursor();
	void HideCursor();
	void ObscureCursor();
	bool IsCursorHidden() const;

	virtual status_t Perform(perform_code code, void* arg);

protected:
	virtual void LoopEnded();

private:
	BApplication(const BApplication&) = delete;
	BApplication& operator=(const BApplication&) = delete;

	void _Init(const char* signature, status_t* error);

	struct Data;
	Data* fAppData;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

#endif
