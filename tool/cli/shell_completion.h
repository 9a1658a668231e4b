// Shell completion scripts for the tool, written from its own command line so
// they list exactly the subcommands, options and choices that it parses.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace qm::tool {

// The completion script for `shell`, "bash" or "zsh", of the command line `app`.
std::string shell_completion(const CLI::App& app, const std::string& shell);

}  // namespace qm::tool
