// Opening web pages in the user's browser. Links come from downloaded data, so only absolute http and https
// URLs are opened, through xdg-open with an argument list, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/hooks.h"

// Starts a program given by its argument list (argv[0] searched on PATH); true when it started.
using process_spawner = std::function<bool(const std::vector<std::string>& argv)>;

// The default spawner: posix_spawnp with the argument list, the child reaped in the background; `ended`, when
// given, gets its exit status (or -1 when it did not exit normally) on the reaping thread.
bool spawn_detached(const std::vector<std::string>& argv, std::function<void(int status)> ended = {});

// Replaces how programs are started (tests); an empty one restores spawn_detached.
void set_process_spawner(process_spawner spawner);

// An absolute http:// or https:// URL with a host and without control characters.
bool is_openable_url(std::string_view url);

// How the user learns that no program could be started to show a page; runs on any thread. An empty one
// restores telling nothing.
void set_page_not_opened_hook(std::function<void(const std::string& url)> hook);

// Opens the page; nothing in kiosk mode, for an empty text or for a URL that is not openable. When no program
// could be started to show it (none to start, or the opener found no browser and gave up) the page-not-opened
// hook runs once with the URL.
void open_url(const std::string& url);
// The same, with `not_opened` in place of the hook.
void open_url(const std::string& url, std::function<void()> not_opened);
