// Decodes an lz4 file: its frames (each block's and the content's checksum checked where the
// frame sets them), skippable frames, and legacy frames (lz4 -l: blocks of up to 8 MiB and no
// checksum). Bytes after the last frame that start no frame are ignored, as the lz4 tool and
// libarchive ignore them.
#ifndef NORPA_LZ4_STREAM_H
#define NORPA_LZ4_STREAM_H

#include <SupportDefs.h>

#include "StreamInput.h"

namespace norpa
{

// B_OK, B_BAD_DATA (damaged or cut short), B_IO_ERROR (read failed), B_CANCELED (emit
// said stop), B_NO_MEMORY.
status_t DecodeLz4Stream(const PullRead& read, const PushBytes& emit);

} // namespace norpa

#endif
