// The optional log file: off unless switched on at start, then one flushed line per call, shared by every
// thread.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

// Set at start-up (the C key held); log_open does nothing while it is false.
extern std::atomic<bool> logging_enabled;

// Creates (truncating) the log file at the path, mode 0600, when logging is enabled; an earlier log is
// closed. A file that cannot be created leaves logging silent.
void log_open(const std::string& path);

// Writes the text and a line end and flushes; nothing when no log is open. Safe from any thread: lines of
// different threads never mix within a line.
void log_line(std::string_view text);

// Closes the log; later lines are dropped.
void log_close();
