// The one application object of a test process, and waiting on the display.
#ifndef TEST_INTERFACE_TEST_APP_H
#define TEST_INTERFACE_TEST_APP_H

#include <functional>

#include <Application.h>
#include <OS.h>

#include "Server.h"

inline BApplication* test_app()
{
	static BApplication* sApp = new BApplication("application/x-vnd.vintoro-interface-test");
	return sApp;
}

// Runs the display loop on the main thread until done() or the timeout.
inline bool wait_for(const std::function<bool()>& done, bigtime_t timeout = 10000000)
{
	bigtime_t end = system_time() + timeout;
	BPrivate::server::RunUntil([&] { return done() || system_time() > end; });
	return done();
}

#endif
