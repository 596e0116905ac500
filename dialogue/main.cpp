// mirdal: computation of transistorized oscillators.
#include <csignal>

#include "dialogue/run.h"
#include "recio/system_io.h"

int main() {
    // A console pipe closed by its reader is a write error, not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    mirdal::FdSource console_in(0);
    mirdal::FdSink console_out(1);
    mirdal::AppendFileSink report_out("PRN");
    mirdal::run(console_in, console_out, report_out);
    return 0;
}
