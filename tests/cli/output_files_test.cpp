// The output files of `mirdal circuit` and `mirdal scan` as a shell user
// meets them: names of descriptors, pipes and devices written in place after
// what they hold, one file named twice refused, what the file's mode and
// links allow, and no half-written file where a write fails.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "session_runner.h"

namespace mirdal::testing {
namespace {

namespace fs = std::filesystem;

// A folder of its own holding the example device, where scripts run under
// /bin/sh with $M the program and $C the circuit of the example in docs/.
class Shell {
public:
    Shell() {
        char name[] = "/tmp/mirdal-outputs-XXXXXX";
        path_ = mkdtemp(name);
        fs::copy_file(source_path("examples/demo_fet.s2p"), path_ + "/demo_fet.s2p");
    }
    ~Shell() {
        run("chmod -R u+w . 2>/dev/null");
        fs::remove_all(path_);
    }
    // The script's exit status.
    int run(const std::string& script) const {
        std::ofstream(path_ + "/.script") << "M='" MIRDAL_BINARY "'\nC=\"$M circuit demo_fet.s2p --at 4 --rho 0.95\"\n"
                                          << script << "\n";
        const int status = std::system(("cd '" + path_ + "' && /bin/sh ./.script").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The program's status and standard error, from a script that runs it
    // as "$M ... 2>.err; echo $? >.rc".
    int status() const { return std::stoi(read(".rc")); }
    std::string errors() const { return read(".err"); }
    std::string read(const std::string& name) const { return read_file(path_ + "/" + name); }
    const std::string& path() const { return path_; }
    // Every name in the folder but the script's own files, with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(path_)) {
            const std::string name = e.path().filename();
            if (name[0] == '.') continue;
            out[name] = fs::is_symlink(e.symlink_status()) ? "-> " + fs::read_symlink(e.path()).string()
                        : fs::is_regular_file(e.status())  ? read(name)
                                                           : "(not a file)";
        }
        return out;
    }

private:
    std::string path_;
};

const std::string kReport = example("demo_fet.circuit.txt"), kNetlist = example("demo_fet.circuit.cir");

// A name of a descriptor, a pipe or a device takes the output after what
// it holds already: the report and the netlist together, as a shell user
// expects of `cmd --netlist /dev/stdout > out`, and never a rename over it.
TEST(OutputFiles, DescriptorsPipesAndDevicesTakeThemInPlace) {
    const struct {
        const char* script;
        std::string expected;
    } cases[] = {
        {"$C --netlist /dev/stdout > out", kReport + kNetlist},
        {"$C --netlist /dev/stdout | cat > out", kReport + kNetlist},
        {"ln -s /dev/stdout link.cir; $C --netlist link.cir > out", kReport + kNetlist},
        {"$C --netlist /dev/fd/3 3>&1 >/dev/null | cat > out", kNetlist},
        {"$C --netlist /proc/self/fd/3 3>out >/dev/null", kNetlist},
        {"$C --netlist /dev/stderr 2>out >/dev/null", kNetlist},
        {"mkfifo fifo.cir; cat fifo.cir > out & $C --netlist fifo.cir > /dev/null; wait", kNetlist},
        {"$C --netlist - > out", kNetlist},
        {"echo old > out; $C --netlist /dev/fd/3 3>>out >/dev/null", "old\n" + kNetlist},
        // Where the expected bytes are the file "expected" the script makes.
        {"$C > expected; $C --plot - >> expected; $C --plot /dev/stdout | cat > out", ""},
        {"$M scan demo_fet.s2p > expected; $M scan demo_fet.s2p --plot - >> expected; "
         "$M scan demo_fet.s2p --plot /dev/fd/3 3>&1 | cat > out",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Shell sh;
        ASSERT_EQ(sh.run(std::string("{ ") + c.script + "; } 2>.err; echo $? >.rc"), 0);
        EXPECT_EQ(sh.status(), 0);
        EXPECT_EQ(sh.errors(), "");
        EXPECT_EQ(sh.read("out"), c.expected.empty() ? sh.read("expected") : c.expected);
        for (const auto& [name, bytes] : sh.files())
            EXPECT_TRUE(name == "out" || name == "expected" || name == "demo_fet.s2p" || name == "link.cir" ||
                        name == "fifo.cir")
                << "left behind: " << name;
    }
}

// One file named by two outputs, an output that is the input, or the file
// standard output goes to: compared as files, a usage error before anything
// is written.
TEST(OutputFiles, OneFileNamedTwiceIsAUsageError) {
    const struct {
        const char* setup;
        const char* command;
        const char* message;
    } cases[] = {
        {"", "$C --plot a.svg --netlist ./a.svg", "--netlist './a.svg' and --plot 'a.svg' name the same file"},
        {"ln -s a.svg b.svg", "$C --plot a.svg --netlist b.svg",
         "--netlist 'b.svg' and --plot 'a.svg' name the same file"},
        {"echo old > a.svg; ln a.svg b.svg", "$C --plot a.svg --netlist b.svg",
         "--netlist 'b.svg' and --plot 'a.svg' name the same file"},
        {"mkdir sub", "$C --netlist sub/../a.svg --plot a.svg",
         "--netlist 'sub/../a.svg' and --plot 'a.svg' name the same file"},
        {"", "$C --netlist demo_fet.s2p", "--netlist 'demo_fet.s2p' names the input file 'demo_fet.s2p'"},
        {"ln -s demo_fet.s2p in.s2p", "$M circuit in.s2p --at 4 --netlist ./demo_fet.s2p",
         "--netlist './demo_fet.s2p' names the input file 'in.s2p'"},
        {"", "$C --netlist /dev/fd/3 3<>demo_fet.s2p", "--netlist '/dev/fd/3' names the input file 'demo_fet.s2p'"},
        {"echo old > out.txt", "$C --netlist out.txt >> out.txt",
         "--netlist 'out.txt' names the file standard output is written to (--netlist /dev/stdout adds it there)"},
        {"cp demo_fet.s2p x.svg", "$M scan demo_fet.s2p x.svg --plot ./x.svg",
         "--plot './x.svg' names the input file 'x.svg'"},
        {"echo old > p.svg", "$M scan demo_fet.s2p --plot p.svg >> p.svg",
         "--plot 'p.svg' names the file standard output is written to (--plot /dev/stdout adds it there)"},
        {"", "$M scan demo_fet.s2p >> demo_fet.s2p", "standard output is written to the input file 'demo_fet.s2p'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Shell sh;
        ASSERT_EQ(sh.run(c.setup), 0);
        const auto before = sh.files();
        sh.run(std::string(c.command) + " 2>.err; echo $? >.rc");
        EXPECT_EQ(sh.status(), 2);
        const char* command = std::string_view(c.command).starts_with("$M scan") ? "scan" : "circuit";
        EXPECT_EQ(sh.errors(), std::string("mirdal: ") + c.message + "\n" + try_help({command}));
        EXPECT_EQ(sh.files(), before);
    }
}

// What the file's mode refuses is refused with the system's reason; a hard
// link, a name at the length limit and a failed write keep what docs/output_files.md
// promises: the old file untouched, or, written in place, whole or empty.
TEST(OutputFiles, ModesLinksAndLongNames) {
    const std::string long_name = std::string(251, 'n') + ".cir";
    const struct {
        const char* setup;
        std::string name;
        int status;
        const char* reason;  // after "mirdal: NAME: the netlist could not be written: "
        std::map<std::string, std::string> files;
    } cases[] = {
        {"echo old > f.cir; chmod 444 f.cir", "f.cir", 1, "Permission denied", {{"f.cir", "old\n"}}},
        {"ln -s l1 l2; ln -s l2 l1", "l1", 1, "Too many levels of symbolic links", {{"l1", "-> l2"}, {"l2", "-> l1"}}},
        {"echo old > f.cir; ln f.cir g.cir", "f.cir", 0, "", {{"f.cir", kNetlist}, {"g.cir", kNetlist}}},
        {"", long_name, 0, "", {{long_name, kNetlist}}},
        {"echo old > f.cir; ulimit -f 1", "f.cir", 1, "File too large", {{"f.cir", "old\n"}}},
        {"echo old > f.cir; ln f.cir g.cir; ulimit -f 1", "f.cir", 1,
         "File too large (written in place: the file is left empty)", {{"f.cir", ""}, {"g.cir", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        Shell sh;
        sh.run(std::string(c.setup) + "\n$C --netlist " + c.name + " >/dev/null 2>.err; echo $? >.rc");
        EXPECT_EQ(sh.status(), c.status);
        EXPECT_EQ(sh.errors(),
                  c.status == 0 ? "" : "mirdal: " + c.name + ": the netlist could not be written: " + c.reason + "\n");
        auto files = c.files;
        files["demo_fet.s2p"] = example("demo_fet.s2p");
        EXPECT_EQ(sh.files(), files);
    }
}

// As a user who is not root (the tests as root run it as nobody): a file
// it may write in a folder it may not create in is written in place; a new
// name there, or a file of mode 0444, is refused with the system's reason.
TEST(OutputFiles, ReadOnlyFolderAsAUser) {
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    Shell sh;
    const std::string as_user = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    ASSERT_EQ(sh.run("chmod 755 . && mkdir ro && echo old > ro/f.cir && echo old > ro/g.cir && chmod 666 ro/f.cir "
                     "&& chmod 444 ro/g.cir && chmod 555 ro && chmod 644 demo_fet.s2p && touch .err .rc && "
                     "chmod 666 .err .rc"),
              0);
    for (const char* name : {"ro/f.cir", "ro/new.cir", "ro/g.cir"}) {
        SCOPED_TRACE(name);
        sh.run(as_user + "$C --netlist " + name + " >/dev/null 2>.err; echo $? >.rc");
        const bool writable = std::string(name) == "ro/f.cir";
        EXPECT_EQ(sh.status(), writable ? 0 : 1);
        EXPECT_EQ(sh.errors(), writable ? "" : "mirdal: " + std::string(name) +
                                                   ": the netlist could not be written: Permission denied\n");
    }
    EXPECT_EQ(sh.read("ro/f.cir"), kNetlist);
    EXPECT_EQ(sh.read("ro/g.cir"), "old\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(sh.path() + "/ro"), fs::directory_iterator{}), 2);
}

// The scan's picture is written whole or not at all: a failed write leaves
// the old one, and a scan that stopped early (its reader went away) draws
// none, and says so.
TEST(OutputFiles, ScanPlotWholeOrNotAtAll) {
    Shell sh;
    sh.run("echo old > p.svg; (ulimit -f 8; $M scan demo_fet.s2p --plot p.svg >/dev/null 2>.err; echo $? >.rc)");
    EXPECT_EQ(sh.status(), 1);
    EXPECT_EQ(sh.errors(), "mirdal: p.svg: the plot could not be written: File too large\n");
    EXPECT_EQ(sh.read("p.svg"), "old\n");
    sh.run("awk 'BEGIN { print \"# GHz S MA R 50\"; for (i = 0; i < 20000; i++) printf \"%.3f 0.88 -69.4 3.84 112.5 "
           "0.0525 56.4 0.594 -38\\n\", 2 + i / 1000 }' > big.s2p; "
           "{ $M scan big.s2p demo_fet.s2p --plot p.svg 2>.err; echo $? >.rc; } | head -1 >/dev/null");
    EXPECT_EQ(sh.status(), 1);
    EXPECT_EQ(sh.errors(), "mirdal: standard output could not be written: Broken pipe\n"
                           "mirdal: p.svg: not written: the scan stopped before its end\n");
    EXPECT_EQ(sh.read("p.svg"), "old\n");
    const auto files = sh.files();
    EXPECT_EQ(files.size(), 3u);  // the two files and the picture, nothing beside it
}

}  // namespace
}  // namespace mirdal::testing
