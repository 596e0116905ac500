#pragma once
// The guided run's warning that the frequency typed lies beyond the
// dispersion range of the built-in line (microstrip::line_range_warning).
#include <ostream>

#include "recio/statement.h"

namespace mirdal::guide {

// Passes every read on to next, and after the frequency's read writes the
// warning, if any, as "  warning: ..." on out: for the guided run.
class LineRangeWatch : public ReadObserver {
public:
    LineRangeWatch(std::ostream& out, ReadObserver* next) : out_(out), next_(next) {}
    void after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                    std::size_t count) override;
    void refused(std::string_view line, const InItem* items, const FieldFacts* facts, std::size_t read,
                 std::size_t count) override {
        if (next_) next_->refused(line, items, facts, read, count);
    }

private:
    std::ostream& out_;
    ReadObserver* next_;
};

}  // namespace mirdal::guide
