// The scan's points designed on several threads come out as on one: the same
// points, rows, texts, messages and file errors, in the same order, at any
// number of threads.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "points/ordered_scan.h"
#include "session_runner.h"

namespace mirdal::testing {
namespace {

// A file of n points with both branches of the design, faults (a reciprocal
// device, no transmission), answers beyond the Real range and inactive
// devices, from a fixed sequence of pseudo-random parameters.
std::string mixed_points(int n, unsigned seed) {
    std::string t;
    char line[200];
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int k = 1; k <= n; ++k) {
        double s11 = uniform(0.1, 1.2), s21 = uniform(0.3, 5), s12 = uniform(0.01, 0.6), s22 = uniform(0.1, 1.2);
        double a11 = uniform(-180, 180), a21 = uniform(-180, 180), a12 = uniform(-180, 180), a22 = uniform(-180, 180);
        if (k % 97 == 0) s12 = s21, a12 = a21;
        if (k % 101 == 0) s21 = 0;
        if (k % 89 == 0) s11 = 1e39;
        std::snprintf(line, sizeof line, "%.4f %.5f %.3f %.5f %.3f %.5f %.3f %.5f %.3f\n", 0.5 + 0.001 * k, s11,
                      a11, s21, a21, s12, a12, s22, a22);
        t += line;
    }
    return t;
}

class OrderedScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/mirdal-ordered-XXXXXX";
        dir_ = mkdtemp(dir_template);
        // A warning before the first point, thousands of points of every kind.
        write("mixed.s2p", "# GHz S MA R 50\n# MHz S RI R 50\n" + mixed_points(5000, 1));
        // A fault in the file after its first points.
        write("cut.s2p", "# GHz S MA R 50\n" + mixed_points(1500, 2) + "9.9 0.5 x 1 2 3 4 5 6\n");
        // A warning after the last point.
        write("no_end.ts", "[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
                           "[Number of Frequencies] 300\n[Network Data]\n" + mixed_points(300, 3));
        write("one.s2p", "# GHz S MA R 50\n4 0.8 -120 2 70 0.1 30 0.5 -60\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        files_.push_back(dir_ + "/" + name);
    }

    // Everything the scan hands out, messages in their place among the
    // points, as text.
    std::string transcript(unsigned jobs, const std::vector<std::string>& files) {
        std::ostringstream out;
        points::OrderedScan::Settings settings;
        settings.jobs = jobs;
        settings.row_text = [](std::string& text, std::size_t file, const points::PointDesign& row) {
            text += std::to_string(file) + " " + points::status_text(row);
        };
        settings.select = [](const touchstone::NetworkPoint& p) { return p.line % 13 != 0; };
        points::OrderedScan scan(files, settings, out);
        for (std::size_t f = 0; f < files.size(); ++f) {
            out << "file " << f << "\n";
            try {
                while (const auto q = scan.next()) {
                    if (!q->row) {
                        out << q->point->line << " not selected [" << q->text << "]\n";
                        continue;
                    }
                    const points::PointDesign& r = *q->row;
                    out << q->point->line << " " << q->point->freq_ghz << " [" << q->text << "] " << r.K << " "
                        << r.WLG << " " << r.port2.GNMAX << " " << r.port1.DIST << " " << r.GAV << " "
                        << r.loads.GMAXL[2] << " " << r.statement << "\n";
                }
            } catch (const touchstone::Error& e) {
                out << "error " << e.what() << "\n";
            }
        }
        return out.str();
    }

    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(OrderedScanTest, AnyNumberOfThreadsGivesTheSameTranscript) {
    std::vector<std::string> files = files_;
    files.insert(files.begin() + 2, dir_ + "/missing.s2p");
    files.push_back(files_[0]);  // a file twice
    const std::string one = transcript(1, files);
    // What the files hold, so that the comparison covers it.
    for (const char* seen : {"ok", "the three-admittance design does not apply", "(error 2136 at 409)", "(error 1236 at 100)",
                             "warning: second option line ignored", "warning: no [End]", "missing.s2p",
                             "cut.s2p:1502: "})
        EXPECT_NE(one.find(seen), std::string::npos) << seen;
    EXPECT_NE(one.find("] 0.", 0), std::string::npos);
    for (unsigned jobs : {2u, 7u})
        for (int repeat = 0; repeat < 3; ++repeat) EXPECT_EQ(transcript(jobs, files), one) << jobs << " jobs";
}

TEST_F(OrderedScanTest, StopsEarlyWithoutWaitingForTheRest) {
    std::ostringstream quiet;
    points::OrderedScan::Settings settings;
    settings.jobs = 4;
    points::OrderedScan scan(files_, settings, quiet);
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(scan.next());
    scan.stop();
    // The destructor joins the threads: the test ends.
}

// The command itself: the table, the CSV on a line of one's own, the plot
// and the wide table of a range of the example file, of the generated files and of all of them at
// once (a missing one among them), standard error included, the same bytes
// at 1, 2 and 7 threads.
TEST_F(OrderedScanTest, CommandWritesTheSameBytesAtAnyJobs) {
    std::vector<std::string> all = files_;
    all.insert(all.begin() + 1, dir_ + "/missing.s2p");
    all.push_back(source_path("examples/demo_fet.s2p"));
    const std::vector<std::vector<std::string>> scans = {
        {source_path("examples/demo_fet.s2p")}, {files_[0]}, {files_[1]}, all};
    for (const auto& files : scans) {
        const std::vector<std::vector<std::string>> forms = {
            {}, {"--csv", "--line", "3.55,0.508"}, {"--plot", dir_ + "/scan.svg"},
            {"--wide", "--from", "2", "--to", "3GHz"}};
        for (const std::vector<std::string>& form : forms) {
            SessionResult first;
            std::string first_svg;
            for (const char* jobs : {"1", "2", "7"}) {
                std::vector<std::string> args = {"scan"};
                args.insert(args.end(), files.begin(), files.end());
                args.insert(args.end(), form.begin(), form.end());
                args.insert(args.end(), {"--jobs", jobs});
                const SessionResult r = run_command(args);
                const std::string picture = form.size() == 2 ? read_file(form[1]) : "";
                SCOPED_TRACE(files.back() + " " + (form.empty() ? "" : form[0]) + " --jobs " + jobs);
                if (std::string(jobs) == "1") {
                    first = r;
                    first_svg = picture;
                    EXPECT_GT(r.console.size(), 500u);
                    if (files.size() > 1) {
                        EXPECT_EQ(r.exit_status, 1);
                        EXPECT_NE(r.errors.find("missing.s2p: "), std::string::npos);
                        EXPECT_NE(r.errors.find("cut.s2p:1502: "), std::string::npos);
                    }
                    continue;
                }
                EXPECT_EQ(r.exit_status, first.exit_status);
                EXPECT_EQ(r.console, first.console);
                EXPECT_EQ(r.errors, first.errors);
                EXPECT_EQ(picture, first_svg);
            }
        }
    }
}

TEST(ScanJobs, RefusesNoThreadsAndWhatIsNotANumber) {
    for (const char* jobs : {"0", "-1", "x", "", "2.5", "257"}) {
        const SessionResult r = run_command({"scan", "f.s2p", "--jobs", jobs});
        EXPECT_EQ(r.exit_status, 2) << jobs;
        EXPECT_EQ(r.errors, "mirdal: --jobs needs a number of threads from 1 to 256, not '" + std::string(jobs) +
                                "'\nTry 'mirdal scan --help'.\n");
    }
}

}  // namespace
}  // namespace mirdal::testing
