/*
 * Hands one password to several threads and wipes it from its buffers. The lock is held even while
 * the host is asked, so threads that need a password at the same time cause one question and the
 * others find its answer. Each answer raises the generation, which a caller gives back to Wrong to
 * say which password failed. A refusal is final.
 */
#include "Password.h"

#include <string.h>

namespace norpa
{

void WipeBytes(void* data, size_t size)
{
	if (data != nullptr && size > 0)
		explicit_bzero(data, size);
}

void WipeString(std::string* text)
{
	// The whole buffer: a shorter text may have left bytes of a longer one past its end.
	WipeBytes(text->data(), text->capacity());
	text->clear();
}

void Secret::Set(const char* data, size_t size)
{
	Wipe();
	if (size > kMax)
		size = kMax;
	fText.append(data, size);
}

void Secret::Wipe()
{
	WipeString(&fText);
}

bool PasswordSource::AskLocked(const std::string& name, bool wasWrong)
{
	if (fRefused || !fAsk || !fAsk(name, wasWrong, &fPassword)) {
		fPassword.Wipe();
		if (!fRefused)
			fRefusedFor = name;
		fRefused = true;
		return false;
	}
	fGeneration++;
	return true;
}

bool PasswordSource::Get(const std::string& name, Secret* out, uint64_t* generation)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fGeneration == 0 && !AskLocked(name, false))
		return false;
	if (fRefused)
		return false;
	out->Set(fPassword);
	*generation = fGeneration;
	return true;
}

bool PasswordSource::Wrong(const std::string& name, uint64_t generation, Secret* out, uint64_t* now)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fRefused)
		return false;
	// If two threads fail with generation 1, the first asks and makes it 2; the second no longer
	// matches and gets the new password unasked.
	if (generation == fGeneration && !AskLocked(name, true))
		return false;
	out->Set(fPassword);
	*now = fGeneration;
	return true;
}

void PasswordSource::Forget()
{
	std::lock_guard<std::mutex> lock(fLock);
	fPassword.Wipe();
}

bool PasswordSource::Refused() const
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRefused;
}

} // namespace norpa
