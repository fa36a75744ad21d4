// Message codes of the framework's windows, views and application.
#ifndef KORVEL_KVL_DEFS_H
#define KORVEL_KVL_DEFS_H

#include <SupportDefs.h>

namespace korvel
{

enum : uint32 {
	KVL_MSG_HELP = '_hlp',
	KVL_MSG_AUTHOR_WEB = '_jaw',
	KVL_MSG_LANGUAGE_CHANGED = '_lgc',
	KVL_MSG_OK = '_ok',
	KVL_MSG_CANCEL = '_cnc'
};

} // namespace korvel

#endif
