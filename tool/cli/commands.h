// The tool's subcommands and the whole command line.
#pragma once

#include "tool/cli/options.h"

#include <cstdio>

namespace qm::tool {

// The three subcommands. Each returns the exit status, raises Bad_Input or
// Render_Failed, and writes nothing to the output paths unless it succeeds.
int run_render(const Options& options);
int run_controls(const Options& options);
int run_about(const Options& options);

// Parses and runs a whole command line; prints the one-line message of a failure
// to standard error and answers its exit status.
int run_tool(int argc, const char* const* argv);

}  // namespace qm::tool
