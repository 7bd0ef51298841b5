/*
 * Stores the arguments before run(), which reads them during start-up.
 */
#include "shell/program_args.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    set_program_args(argc, argv);
    run();
}
