#pragma once
// The guided run: after every read statement, one line on standard error
// saying what was read, in the dialogue's own names and units, and a hint
// where the field rules gave the line a meaning other than the one its
// writer meant, with the line to type instead. A line the fields refuse gets
// its hint before the run-time error report. What is read never changes.
#include <deque>
#include <optional>
#include <ostream>
#include <vector>

#include "recio/statement.h"

namespace mirdal::guide {

class GuidedReads : public ReadObserver {
public:
    explicit GuidedReads(std::ostream& out) : out_(out) {}
    // The values the next line is meant to read as, one per item, for a line
    // the program supplies; a typed line is taken as a reader takes it, the
    // numbers apart at blanks and commas.
    void expect(std::vector<double> values) { expected_.push_back(std::move(values)); }

    void after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                    std::size_t count) override;
    void refused(std::string_view line, const InItem* items, const FieldFacts* facts, std::size_t read,
                 std::size_t count) override;

private:
    std::optional<std::vector<double>> next_expected();
    std::ostream& out_;
    std::deque<std::vector<double>> expected_;
};

}  // namespace mirdal::guide
