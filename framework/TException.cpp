/*
 * Carries a number and its own copy of a text; null text becomes empty, and the number defaults to
 * 0.
 */
#include "TException.h"

namespace korvel
{

TException::TException(unsigned long id, const char* text) : mID(id), mText(text ? text : "") {}

TException::TException(const char* text) : mID(0), mText(text ? text : "") {}

TException::~TException() = default;

unsigned long TException::ID() const
{
	return mID;
}

const char* TException::String() const
{
	return mText.c_str();
}

} // namespace korvel
