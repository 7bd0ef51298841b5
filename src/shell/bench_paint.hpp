#pragma once

#include "framework/app.hpp"

// For start-up benchmarks of the program started as a user starts it (no
// WebDriver), in a build made with ORLINDE_BENCH_HOOKS: with ORLINDE_BENCH_PAINT naming a file, the main window's first
// paint is written there as JSON once the page has one (as the bench's
// firstPaint() gives it: "entry", "navigationEpochMs", "epochMs" in wall-clock
// ms, "responseEndMs" and "domContentLoadedMs" from navigation start). Does
// nothing otherwise.
void report_first_paint_if_asked(fw::App& app);
