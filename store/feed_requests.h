// The feeds asked of the server (the layers' refreshes, the observations), one entry a package: the last
// request of each is kept until it ends. One the server never answered (dropped by the server gate while the
// server was away, or sent as it went) is asked again when the server answers again; one still under way
// (waiting for the log-in, queued or running) is never asked a second time.
#pragma once

#include <functional>
#include <memory>
#include <string>

class package_update_job;

// Hands a feed's request to the server gate.
using feed_gate = std::function<void(std::shared_ptr<package_update_job>)>;

// UI thread: sends the request through the gate unless the package's last request is under way; true when
// it was sent.
bool ask_feed(std::shared_ptr<package_update_job> request, feed_gate gate);
// UI thread, when the server answers again: every feed whose last request went unanswered is asked again
// through the gate it was first given.
void ask_again_unanswered_feeds();

enum class feed_state { never_asked, under_way, answered, unanswered };
feed_state last_feed_request(const std::string& package_name);

// Forgets every feed (tests, and the end of a run).
void forget_feeds();
