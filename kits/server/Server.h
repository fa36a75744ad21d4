// Kits-internal: the display server's core, seen from the kits (no Qt here).
//
// The main thread runs the server while BApplication::Run() lasts. Kits code
// on any thread sends commands with copied values; they are applied in order
// on the main thread. Events come back as BMessages posted to a looper.
// Nothing here waits for the main thread, but Post for room in a full command
// queue while the display loop runs; the main thread never waits for a
// looper, so that is safe with a looper locked.
#ifndef _SERVER_H
#define _SERVER_H

#include <functional>
#include <string>
#include <vector>

#include <Rect.h>
#include <SupportDefs.h>

namespace BPrivate
{
namespace server
{

// Every window and view on the server side is known by one of these; 0 is none.
typedef int32 server_id;
server_id NewId();

// Creates the Qt application on the calling thread, which becomes the main
// thread. Idempotent; false when no display can be opened.
bool Start();
bool IsStarted();
bool IsMainThread();

// Runs the display loop on the main thread until Stop(). Stop() may be
// called from any thread, also before Run().
void Run();
void Stop();
// Runs the display loop on the main thread until done() is true (checked
// after each batch of events). For alerts shown before or after Run().
void RunUntil(const std::function<bool()>& done);

// Queues a command for the main thread, in order. Only server code writes
// the command bodies; kits code calls the typed functions of each kind.
// With kMaxCommands waiting, a thread other than the main one waits for room
// as long as a display loop runs (Run, RunUntil).
const size_t kMaxCommands = 4096;
void Post(std::function<void()> command);
// How many commands wait for the main thread now.
size_t CountCommands();

// Values the server publishes for the kits to read without waiting.
BRect ScreenFrame();
// The pointer in screen coordinates and its buttons, as last seen.
void GetPointer(BPoint* where, uint32* buttons);
// The environment for programs this process starts: as it was before the
// server changed it for itself.
std::vector<std::string> ChildEnvironment();

// The modifier keys (B_SHIFT_KEY, ...) as last seen.
uint32 CurrentModifiers();

} // namespace server
} // namespace BPrivate

#endif
