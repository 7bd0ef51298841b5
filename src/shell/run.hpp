#pragma once
// Assembles, builds and runs the application; ends the process.
[[noreturn]] void run();
