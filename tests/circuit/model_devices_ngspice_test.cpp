// The tests' nonlinear transistors as ngspice extracts them: each file reads
// as a device with the branches the time-domain study designs on, and its
// rational fit meets the tolerance the roots rest on.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model_devices.h"

namespace mirdal::testing {
namespace {

TEST(ModelDevices, ExtractedFilesHaveTheStudysBranches) {
    if (access(kNgspice, X_OK) != 0) GTEST_SKIP() << "ngspice is not installed";
    ScratchFolder dir;
    struct Case {
        const ModelDevice& device;
        const char* at_ghz;
        const char* branch;
    };
    for (const Case& c : {Case{kPackagedBjt, "4", "three-admittance"}, Case{kPackagedMesfet, "8", "one-susceptance"},
                          Case{kPackagedMesfet, "18", "three-admittance"}}) {
        SCOPED_TRACE(std::string(c.device.name) + " at " + c.at_ghz + " GHz");
        const std::string file = extracted_file(dir, c.device);
        const SessionResult r = run_command({"circuit", file, "--at", c.at_ghz, "--json"});
        ASSERT_EQ(r.exit_status, 0) << r.errors;
        const nlohmann::json doc = nlohmann::json::parse(r.console);
        EXPECT_EQ(doc["branch"], c.branch);
        EXPECT_LT(doc["device_fit"]["max_error"].get<double>(), 2e-3);
    }
}

}  // namespace
}  // namespace mirdal::testing
