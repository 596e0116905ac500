#pragma once
// The guided run: after every read statement, one line on standard error
// saying what was read, in the dialogue's own names and units, and a hint
// where a field rule gave the typed line a meaning the user may not expect.
// What is read never changes.
#include <ostream>

#include "recio/statement.h"

namespace mirdal::cli {

class GuidedReads : public ReadObserver {
public:
    explicit GuidedReads(std::ostream& out) : out_(out) {}
    void after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                    std::size_t count) override;

private:
    std::ostream& out_;
};

}  // namespace mirdal::cli
