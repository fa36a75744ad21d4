// The library's exception value: an identifier and a message text.
#ifndef KORVEL_T_EXCEPTION_H
#define KORVEL_T_EXCEPTION_H

#include <string>

namespace korvel
{

class TException
{
public:
	TException(unsigned long id, const char* text);
	explicit TException(const char* text);
	~TException();

	unsigned long ID() const;
	const char* String() const;

private:
	unsigned long mID;
	std::string mText;
};

} // namespace korvel

#endif
