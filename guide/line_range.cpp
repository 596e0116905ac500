/*
 * Sits in front of another observer: each read goes to that one first, so whatever it writes comes
 * before the range warning.
 */
#include "guide/line_range.h"

#include "microstrip/line.h"

namespace mirdal::guide {

void LineRangeWatch::after_read(std::string_view line, const InItem* items, const FieldFacts* facts,
                                std::size_t count) {
    if (next_) next_->after_read(line, items, facts, count);
    // The kind is tested before items[0].real is dereferenced below.
    if (Session::current().statement != 59 || count != 1 || items[0].kind != OutItem::Kind::real) return;
    const std::string warning = microstrip::line_range_warning(nullptr, *items[0].real);
    if (!warning.empty()) out_ << "  warning: " << warning << "\n" << std::flush;
}

}  // namespace mirdal::guide
