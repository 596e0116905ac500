#pragma once
#include "recio/statement.h"
#include "recio/stream.h"
#include "rf/steps.h"

namespace mirdal {

// What may differ from the plain run: the user's own microstrip line, and
// someone told of every read statement. The defaults are the plain run.
struct RunOptions {
    const MicrostripLine* line = nullptr;
    ReadObserver* observer = nullptr;
    // Where given, receives the error of a run that ends with the run-time
    // error report and the statement the report names.
    struct Ending {
        RunError error;
        int statement;
    }* ending = nullptr;
};

enum class RunEnd { normal, error_report };

// One run of the program from the title to the stop message or the run-time
// error report, on the given streams. It always returns, and says which way
// the run ended; the exit status of the plain program is 0 either way.
RunEnd run(ByteSource& console_in, ByteSink& console_out, ByteSink& report_out, const RunOptions& options = {});

}  // namespace mirdal
