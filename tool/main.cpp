// The entry point of the morvane command-line tool.

#include "tool/cli/commands.h"

int main(int argc, char** argv) { return qm::tool::run_tool(argc, argv); }
