// dimmelborg: command line -> machine -> the run-time frame runs the game.
#include <iostream>

#include "app/command_line.h"
#include "app/program.h"

int main(int argc, char** argv) {
  dim::prepare_standard_streams();
  dim::CommandLine command_line;
  if (const auto status = dim::parse_command_line(argc, argv, command_line, std::cout, std::cerr))
    return *status;
  return dim::run_program(command_line);
}
