// Decodes an lzop file with liblzo2: each member's header and its checksum, then blocks of
// up to 64 MiB, with the checksums (Adler-32 or CRC-32) of the decoded and the compressed
// bytes where the member has them. Members may follow each other; bytes after the last that
// start none are ignored, as lzop ignores them.
#ifndef NORPA_LZOP_STREAM_H
#define NORPA_LZOP_STREAM_H

#include <SupportDefs.h>

#include "StreamInput.h"

namespace norpa
{

// B_OK, B_BAD_DATA (damaged, cut short, or a method lzop does not write), B_IO_ERROR,
// B_CANCELED (emit said stop), B_NO_MEMORY.
status_t DecodeLzopStream(const PullRead& read, const PushBytes& emit);

} // namespace norpa

#endif
