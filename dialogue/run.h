#pragma once
#include "recio/stream.h"

namespace mirdal {

// One run of the program from the title to the stop message or the run-time
// error report, on the given streams. It always returns; the exit status of
// the program is 0 either way.
void run(ByteSource& console_in, ByteSink& console_out, ByteSink& report_out);

}  // namespace mirdal
