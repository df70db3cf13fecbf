// dimmelborg: command line -> machine -> the run-time frame runs the game.
#include <iostream>

#include "app/command_line.h"
#include "app/message_catalogue.h"
#include "app/program.h"

int main(int argc, char** argv) {
  dim::open_standard_streams();
  dim::prepare_standard_streams();
  dim::use_message_catalogue();
  dim::CommandLine command_line;
  if (const auto status = dim::parse_command_line(argc, argv, command_line, std::cout, std::cerr))
    return *status;
  return dim::run_program(command_line);
}
