// What the reader process gives up before it reads a byte of the archive.
#ifndef NORPA_CONFINEMENT_H
#define NORPA_CONFINEMENT_H

#include <stdint.h>

#include <string>

namespace norpa
{

// The file system shrinks to the archive (read) and the destination folder (destFd, or -1
// for none); no sockets; memory and open files bounded. Returns "" when the kernel
// allowed all of it, else a note of what it did not.
std::string Confine(int archiveFd, int destFd, uint64_t memory);

} // namespace norpa

#endif
