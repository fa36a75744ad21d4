// Constants shared by the storage kit: open modes, node flavors, name limits.
#ifndef _STORAGE_DEFS_H
#define _STORAGE_DEFS_H

#include <fcntl.h>
#include <limits.h>

#include <SupportDefs.h>

// Open modes with the platform's values; BFile maps them onto O_ flags.
#define B_READ_ONLY 0x0000
#define B_WRITE_ONLY 0x0001
#define B_READ_WRITE 0x0002
#define B_ACCESS_MODE_MASK 0x0003
#define B_CREATE_FILE 0x0200
#define B_ERASE_FILE 0x0400
#define B_FAIL_IF_EXISTS 0x0800
#define B_OPEN_AT_END 0x1000

enum node_flavor {
	B_FILE_NODE = 0x01,
	B_SYMLINK_NODE = 0x02,
	B_DIRECTORY_NODE = 0x04,
	B_ANY_NODE = 0x07
};

#endif
