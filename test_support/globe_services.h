// The process-wide services a globe stands on, for tests that make a globe without the engine's start-up.
#pragma once

namespace test_support {

// What the engine start-up brings up before the globe is made: the internet session, six pool workers,
// FreeType and the pyramid's row builders.
void start_globe_services();
// Takes them down again, the connection monitor with them, so no timer of theirs outlives the test's UI loop.
void stop_globe_services();

// Only the pyramid's row builders, which turn a band's pixels into the rows the globe draws.
void install_pyramid_row_builders();

}  // namespace test_support
