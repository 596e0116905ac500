#pragma once
// The real tools the tests hold the program against: a scratch folder,
// ngspice's AC analysis as its wrdata command writes it, and scikit-rf
// through Debian's own Python.
#include <unistd.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session_runner.h"

namespace mirdal::testing {

inline constexpr const char* kNgspice = "/usr/bin/ngspice";
// Debian's Python, with its numpy and python3-scikit-rf: the python3 first
// on PATH may be another one.
inline constexpr const char* kPython = "/usr/bin/python3";

// A fresh folder under /tmp, removed with everything in it.
struct ScratchFolder {
    ScratchFolder() {
        char name[] = "/tmp/mirdal-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// One AC analysis: per frequency (GHz) the complex value of each vector.
struct Ac {
    std::vector<double> f;
    std::vector<std::vector<std::complex<double>>> v;
};

// wrdata writes a row per frequency: for every vector its scale, real part
// and imaginary part.
inline Ac read_wrdata(const std::string& path, std::size_t vectors) {
    Ac ac;
    std::istringstream in(read_file(path));
    std::string row;
    while (std::getline(in, row)) {
        std::istringstream cells(row);
        std::vector<std::complex<double>> values;
        double f = 0, re = 0, im = 0;
        while (values.size() < vectors && cells >> f >> re >> im) values.emplace_back(re, im);
        if (values.size() != vectors) continue;
        ac.f.push_back(f / 1e9);
        ac.v.push_back(values);
    }
    return ac;
}

// What a Python script prints, or empty where it fails (no scikit-rf).
inline std::string run_python(const std::string& script) {
    ScratchFolder dir;
    const std::string path = dir / "check.py";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    std::string out;
    if (std::FILE* p = ::popen((std::string(kPython) + " " + path + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        while (std::size_t k = std::fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        if (::pclose(p) != 0) out.clear();
    }
    return out;
}

}  // namespace mirdal::testing
