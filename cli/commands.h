#pragma once
// The commands of the program, each returning its exit status.
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace mirdal::cli {

// The whole command line, argv[0] left out.
int run_command_line(const std::vector<std::string_view>& args);

int interactive_command(bool guided);
int design_command(const DesignOptions& options);
int scan_command(const ScanOptions& options);
int circuit_command(const CircuitOptions& options);
int feedback_command(const FeedbackOptions& options);

}  // namespace mirdal::cli
