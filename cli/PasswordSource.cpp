/*
 * Supplies passwords from a file, a descriptor or the terminal. Ask serves an archive that exists
 * and AskNew one to be written; both use ReadGiven when a file or descriptor was named, else
 * ReadTerminal, and both read through read_line. Giving up sets fFailed, after which every further
 * request is refused without reading or prompting.
 */
#include "PasswordSource.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "CliTexts.h"

namespace cli
{

namespace
{

// Reads up to the first newline (or the end) into password, NUL-terminated; false when
// nothing could be read.
bool read_line(int fd, char* password, size_t size)
{
	// One byte is read at a time so that nothing after the newline is taken from the descriptor.
	// Bytes beyond size - 1 are read but not stored, which leaves room for the NUL; size must be
	// at least 1. An empty line counts as read and gives "".
	size_t length = 0;
	bool any = false;
	for (;;) {
		char c;
		ssize_t got = read(fd, &c, 1);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		any = true;
		if (c == '\n')
			break;
		if (length + 1 < size)
			password[length++] = c;
	}
	// A line that ends in CR LF loses its CR too.
	if (length > 0 && password[length - 1] == '\r')
		length--;
	password[length] = '\0';
	return any;
}

const int kTerminalTries = 3;

} // namespace

PasswordSource::PasswordSource(const std::string& file, int fd)
    : fFile(file), fFd(fd), fFailed(false), fWrong(false), fTerminalTries(0)
{
}

norpa_password_answer PasswordSource::Ask(const char* name, bool wasWrong, char* password,
                                          size_t size)
{
	if (password == NULL || size == 0 || fFailed)
		return NORPA_PASSWORD_CANCELED;
	bool given = !fFile.empty() || fFd >= 0;
	if (given) {
		// A given password is given once: asked again, it was wrong.
		if (wasWrong || !ReadGiven(password, size)) {
			// wasWrong tells the two causes apart: true when the given password was refused, false
			// when none could be read.
			fWrong = wasWrong;
			fFailed = true;
			return NORPA_PASSWORD_CANCELED;
		}
		return NORPA_PASSWORD_ANSWERED;
	}
	if (wasWrong)
		fprintf(stderr, "%s\n", text(TEXT_PASSWORD_WRONG).c_str());
	// The count goes up before the test, so three prompts are possible and a fourth request is
	// refused without one.
	if (++fTerminalTries > kTerminalTries ||
	    !ReadTerminal(text(TEXT_PASSWORD_PROMPT, name != NULL ? name : ""), password, size)) {
		fWrong = wasWrong;
		fFailed = true;
		return NORPA_PASSWORD_CANCELED;
	}
	return NORPA_PASSWORD_ANSWERED;
}

bool PasswordSource::ReadGiven(char* password, size_t size)
{
	bool ok = false;
	if (!fFile.empty()) {
		int fd = open(fFile.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd >= 0) {
			ok = read_line(fd, password, size);
			close(fd);
		}
		if (!ok)
			fprintf(stderr, "%s\n", text(TEXT_PASSWORD_SOURCE_FAILED, fFile).c_str());
	} else {
		ok = read_line(fFd, password, size);
		if (!ok)
			fprintf(stderr, "%s\n",
			        text(TEXT_PASSWORD_SOURCE_FAILED, "fd " + std::to_string(fFd)).c_str());
	}
	return ok;
}

norpa_password_answer PasswordSource::AskNew(const char* archiveName, char* password,
                                             size_t size)
{
	if (password == NULL || size == 0 || fFailed)
		return NORPA_PASSWORD_CANCELED;
	if (!fFile.empty() || fFd >= 0) {
		// An empty password is refused for a new archive, although Ask would pass one on.
		if (!ReadGiven(password, size) || password[0] == '\0') {
			fFailed = true;
			return NORPA_PASSWORD_CANCELED;
		}
		return NORPA_PASSWORD_ANSWERED;
	}
	std::string name = archiveName != NULL ? archiveName : "";
	char again[NORPA_PASSWORD_MAX];
	for (int tries = 0; tries < kTerminalTries; tries++) {
		if (!ReadTerminal(text(TEXT_NEW_PASSWORD_PROMPT, name), password, size) ||
		    !ReadTerminal(text(TEXT_PASSWORD_AGAIN_PROMPT), again, sizeof(again)))
			break;
		// Two empty entries agree with each other but do not count as a password, so they lead to
		// another try.
		bool same = password[0] != '\0' && strcmp(password, again) == 0;
		explicit_bzero(again, sizeof(again));
		if (same)
			return NORPA_PASSWORD_ANSWERED;
		fprintf(stderr, "%s\n", text(TEXT_PASSWORD_MISMATCH).c_str());
	}
	// Reached after three mismatches or a failed read. The caller's buffer is wiped as well, since
	// it may hold the first of the two entries.
	explicit_bzero(again, sizeof(again));
	explicit_bzero(password, size);
	fFailed = true;
	return NORPA_PASSWORD_CANCELED;
}

bool PasswordSource::ReadTerminal(const std::string& prompt, char* password, size_t size)
{
	// /dev/tty reaches the user even when standard input or output is redirected.
	int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
	if (tty < 0)
		return false;
	struct termios saved;
	bool echoOff = tcgetattr(tty, &saved) == 0;
	if (echoOff) {
		// The changes are made on a copy, so saved can restore the terminal exactly. ICANON keeps
		// line editing, and TCSAFLUSH drops what was typed before the prompt. echoOff stays true
		// only if the change worked, and only then is it undone.
		struct termios quiet = saved;
		quiet.c_lflag &= ~(ECHO | ECHONL);
		quiet.c_lflag |= ICANON;
		echoOff = tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
	}
	ssize_t ignored = write(tty, prompt.data(), prompt.size());
	(void)ignored;
	bool ok = read_line(tty, password, size);
	if (echoOff)
		tcsetattr(tty, TCSAFLUSH, &saved);
	// The user's Enter was not echoed, so the line break is written here.
	ignored = write(tty, "\n", 1);
	close(tty);
	return ok;
}

} // namespace cli
