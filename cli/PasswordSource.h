// Where the tool takes a password: a file, a file descriptor, or the terminal without echo.
// Never from an argument, so it shows in no process list and no shell history.
#ifndef CLI_PASSWORD_SOURCE_H
#define CLI_PASSWORD_SOURCE_H

#include <string>

#include "TNorpaPasswordAsker.h"

namespace cli
{

class PasswordSource : public TNorpaPasswordAsker
{
public:
	// file or fd (fd < 0: none) given: the password comes from there, once; else the terminal.
	PasswordSource(const std::string& file, int fd);

	norpa_password_answer Ask(const char* name, bool wasWrong, char* password,
	                          size_t size) override;
	// From a file or descriptor once; on the terminal typed twice until both agree.
	norpa_password_answer AskNew(const char* archiveName, char* password, size_t size) override;

	// Ask gave up: no password could be had, or the one given was wrong.
	bool Failed() const { return fFailed; }
	bool GivenWasWrong() const { return fWrong; }

private:
	bool ReadGiven(char* password, size_t size);
	bool ReadTerminal(const std::string& prompt, char* password, size_t size);

	std::string fFile;
	int fFd;
	bool fFailed;
	bool fWrong;
	int fTerminalTries;
};

} // namespace cli

#endif
