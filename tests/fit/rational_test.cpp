// The rational fit on files of very few points, where a fit of order 2
// has more unknowns than the samples give equations (the relocation read
// beyond its matrix: the sanitizers' run of the tests finds it).
#include <cmath>

#include <gtest/gtest.h>

#include "fit/rational.h"

namespace mirdal::fit {
namespace {

TEST(RationalFit, FewerSamplesThanUnknownsStillGiveAModel) {
    for (std::size_t k = 1; k <= 4; ++k) {
        SCOPED_TRACE(std::to_string(k) + " samples");
        Samples data;
        data.responses.resize(4);
        for (std::size_t i = 0; i < k; ++i) {
            const double f = 1 + static_cast<double>(i);
            data.f_ghz.push_back(f);
            for (auto& r : data.responses) r.push_back(std::polar(0.9, -0.3 * f));
        }
        const RationalModel m = fit_by_error(data, 1e-3, 20);
        EXPECT_EQ(m.order(), 2u);
        for (const Complex& p : m.poles) EXPECT_LT(p.real(), 0);
    }
}

}  // namespace
}  // namespace mirdal::fit
