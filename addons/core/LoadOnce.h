// A listing read at most once: later calls get its status again, and its reason too
// when the caller's error text was cleared meanwhile.
#ifndef NORPA_LOAD_ONCE_H
#define NORPA_LOAD_ONCE_H

#include <SupportDefs.h>

#include <string>

namespace norpa
{

class LoadOnce
{
public:
	// load() sets *error when it fails.
	template <typename Load> status_t Get(std::string* error, Load load)
	{
		if (fDone) {
			if (fStatus != B_OK && error->empty())
				*error = fError;
			return fStatus;
		}
		fDone = true;
		fStatus = load();
		fError = fStatus != B_OK ? *error : "";
		return fStatus;
	}
	bool Succeeded() const { return fDone && fStatus == B_OK; }
	void Forget() { fDone = false; }

private:
	bool fDone = false;
	status_t fStatus = B_NO_INIT;
	std::string fError;
};

} // namespace norpa

#endif
