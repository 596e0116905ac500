#pragma once
// How a run ended, read from its console bytes. A run ends in exactly one of
// two ways: the stop message as the console's last bytes, or one run-time
// error report, followed at most by the CR LF the console still owed.
// Shared by the fuzz targets and the tests.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace mirdal::testing {

inline constexpr std::string_view kStopMessage = "Stop - Program terminated.\r\n";
inline constexpr std::string_view kErrorStart = "\r\n? Error: ";

// The bytes of the run-time error report; status 0 prints no status.
inline std::string error_report(std::string_view message, int code, int status, int statement) {
    std::string r(kErrorStart);
    r += message;
    char line[96];
    std::snprintf(line, sizeof line, "\r\n  Error Code%5d", code);
    r += line;
    if (status != 0) {
        std::snprintf(line, sizeof line, ", Status  %04X", static_cast<unsigned>(status));
        r += line;
    }
    std::snprintf(line, sizeof line, "\r\n Line %5d In MAIN   Of MIRDAL\r\n", statement);
    r += line;
    return r;
}

struct RunEnd {
    bool stopped = false;  // the stop message; otherwise the error report:
    std::string message;
    int code = 0;
    int status = 0;
    int statement = 0;
    bool owed_line_end = false;  // a CR LF followed the report
};

namespace detail {
// Parses the number in s, blanks allowed before it; false unless s is all used.
inline bool number(std::string_view s, int& value, int base = 10) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}
}  // namespace detail

// How the run whose console bytes these are ended; nothing when they do not
// end in exactly one of the two ways, byte for byte.
inline std::optional<RunEnd> run_end(std::string_view console) {
    const std::size_t stop = console.find(kStopMessage);
    const std::size_t error = console.find(kErrorStart);
    if (error == std::string_view::npos) {
        if (stop == std::string_view::npos || stop + kStopMessage.size() != console.size()) return std::nullopt;
        RunEnd stopped;
        stopped.stopped = true;
        return stopped;
    }
    if (stop != std::string_view::npos || console.find(kErrorStart, error + 1) != std::string_view::npos)
        return std::nullopt;

    std::string_view tail = console.substr(error + kErrorStart.size());
    RunEnd end;
    const std::size_t message_end = tail.find("\r\n");
    if (message_end == std::string_view::npos) return std::nullopt;
    end.message = std::string(tail.substr(0, message_end));
    tail.remove_prefix(message_end + 2);
    constexpr std::string_view kCode = "  Error Code", kStatus = ", Status  ", kLine = "\r\n Line ";
    if (tail.substr(0, kCode.size()) != kCode || tail.size() < kCode.size() + 5) return std::nullopt;
    if (!detail::number(tail.substr(kCode.size(), 5), end.code)) return std::nullopt;
    tail.remove_prefix(kCode.size() + 5);
    if (tail.substr(0, kStatus.size()) == kStatus) {
        if (!detail::number(tail.substr(kStatus.size(), 4), end.status, 16)) return std::nullopt;
        tail.remove_prefix(kStatus.size() + 4);
    }
    if (tail.substr(0, kLine.size()) != kLine || !detail::number(tail.substr(kLine.size(), 5), end.statement))
        return std::nullopt;
    // The whole report again from its parsed fields: every byte must match.
    const std::string report = error_report(end.message, end.code, end.status, end.statement);
    const std::string_view rest = console.substr(error);
    if (rest == report) return end;
    if (rest.size() == report.size() + 2 && rest.substr(0, report.size()) == report &&
        rest.substr(report.size()) == "\r\n") {
        end.owed_line_end = true;
        return end;
    }
    return std::nullopt;
}

// A report stream's bytes as every run leaves them: empty (never opened), or
// beginning and ending with CR LF.
inline bool report_closed_properly(std::string_view report) {
    return report.empty() || (report.size() >= 2 && report.substr(0, 2) == "\r\n" &&
                              report.substr(report.size() - 2) == "\r\n");
}

}  // namespace mirdal::testing
