#pragma once
// A session on memory streams, for running single statements and steps.
#include <string>

#include "rf/design_state.h"
#include "recio/statement.h"
#include "session_runner.h"

namespace mirdal::testing {

struct StatementFixture {
    explicit StatementFixture(std::string input = "") : in(std::move(input)) {}
    MemorySource in;
    MemorySink out, prn;
    Session session{in, out, prn};
    DesignState s;

    // Runs f and returns the error it raised; fails the test when none.
    template <class F>
    RunError error_of(F&& f) {
        try {
            f();
        } catch (const RunError& e) {
            return e;
        }
        return {"no error", 0, 0};
    }
};

}  // namespace mirdal::testing
