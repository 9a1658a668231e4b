// The entry point of the morvane command-line tool.

#include "tool/commands.h"

int main(int argc, char** argv) { return qm::tool::run_tool(argc, argv); }
