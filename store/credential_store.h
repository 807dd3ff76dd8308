// Keeps the server and proxy passwords out of the database: in the desktop keyring when one answers,
// otherwise in memory for this run only.
#pragma once

#include <string>

// True when a keyring service is reachable on the session bus (checked once, with a short timeout, so
// a machine without a session bus or keyring never waits).
bool keyring_available();

// Stores the secret under its key (for example "auth_password"); an empty value removes it.
void store_secret(const std::string& key, const std::string& value);

// The stored secret, or the empty text.
std::string load_secret(const std::string& key);

// For tests: use only the in-memory store, whatever the desktop offers.
void use_memory_secrets_only(bool on);
