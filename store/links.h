// The links table in memory: named addresses and file names from the server, the server base address
// chosen once per run, and the image address prefix.
#pragma once

#include <string>

// Reloads the links from the database; readers on other threads keep seeing the previous table until the
// new one is complete. The first load of the run also chooses the server base among the "dbprefix_2.10"
// candidates.
void load_links();

// The id's value, or the empty text; a miss adds nothing.
std::string get_link(const std::string& id);

// image_prefix() followed by the id's value (the bare prefix for a missing id).
std::string image_url(const std::string& id);

// True when the loaded table holds more than one row.
bool links_loaded();

// The base address of the server scripts and the prefix of every image address. Before a links table
// names them they are the values configured under the registry key, or the local sample server's.
std::string server_base();
std::string image_prefix();

// The built-in values (registry or sample server), which a new database starts with.
std::string default_server_base();
std::string default_image_prefix();

// Forgets the loaded table and the server choice, as at program start (tests and the database reset).
void reset_links();
