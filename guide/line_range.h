#pragma once
// The warning that a design's frequency lies beyond the dispersion range of
// its line: the typed run computes there as always, but its wavelength and
// distances have no physical meaning.
#include <ostream>
#include <string>

#include "recio/statement.h"
#include "rf/steps.h"

namespace mirdal::guide {

// The warning's text for FREQ on line (null: the built-in line), or empty
// where FREQ lies within the range.
std::string line_range_warning(const MicrostripLine* line, double freq_ghz);

// The warning's text for a strip of z0_ohm on the substrate of line (null:
// the built-in one), what naming it ("the quarter-wave transformer at port
// 2"), where FREQ lies within the 50 ohm line's dispersion range (which
// line_range_warning names) but beyond that strip's; else empty.
std::string strip_range_warning(const MicrostripLine* line, double z0_ohm, double freq_ghz, const std::string& what);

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
