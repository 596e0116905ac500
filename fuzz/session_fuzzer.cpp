// Fuzz target: a whole run from arbitrary console input, on memory streams.
// Whatever it is fed, a run ends in exactly one of the two ways (the stop
// message as the console's last bytes, or one run-time error report naming a
// statement of the program), the report stream begins and ends with CR LF, and
// the bytes do not depend on how the input arrives: in blocks or byte by byte,
// nor on the guided run's notes beside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "guide/guided.h"
#include "dialogue/run.h"
#include "fuzz/run_end.h"
#include "tests/support/session_runner.h"

namespace {

using namespace mirdal::testing;

void require(bool holds, const char* what, const SessionResult& r) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n--- console ---\n%s\n--- report ---\n%s\n", what, r.console.c_str(),
                 r.report.c_str());
    std::abort();
}

SessionResult run_with_chunks(const std::string& input, std::size_t chunk, bool guided = false) {
    MemorySource in(input, chunk);
    MemorySink console, report;
    std::ostringstream notes;
    mirdal::guide::GuidedReads guide(notes);
    mirdal::RunOptions options;
    if (guided) options.observer = &guide;
    mirdal::run(in, console, report, options);
    return {console.bytes, report.bytes, 0, notes.str(), false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const SessionResult r = run_with_chunks(input, 4096);

    const auto end = run_end(r.console);
    require(end.has_value(), "the console ends in exactly one of the two ways", r);
    if (!end->stopped)
        require(end->statement >= 32 && end->statement <= 469, "the error names a statement of the program", r);
    require(!r.report.empty() && report_closed_properly(r.report), "the report begins and ends with CR LF", r);
    require(r.report.find(kErrorStart) == std::string::npos && r.report.find(kStopMessage) == std::string::npos,
            "the report carries no trace of the end", r);

    const SessionResult bytewise = run_with_chunks(input, 1 + size % 7);
    require(bytewise.console == r.console && bytewise.report == r.report,
            "the same bytes whatever the input's block size", r);
    const SessionResult guided = run_with_chunks(input, 4096, true);
    require(guided.console == r.console && guided.report == r.report, "the same bytes in the guided run", r);
    return 0;
}
