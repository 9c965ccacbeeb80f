/*
 * Runs the shell's start-up hooks on the arguments, then the program's start-up.
 */
#include "run.hpp"

#include <shell/startup.hpp>

int main(int argc, char** argv) {
    shell::run_startup_hooks(argc, argv);
    solvane::program_entry();
}
