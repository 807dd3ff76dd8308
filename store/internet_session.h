// The process-wide internet session: proxy settings read at start-up, the root session every connection
// hangs from, and the cache of connections by scheme, host and port.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/inet/inet.h"

// Null before the session opens and after close_internet_handles; every request fails while it is null.
std::shared_ptr<inet::session> internet_root();

// From the "Internet Settings" registry key; when off, the http_proxy / no_proxy environment applies.
extern bool proxy_enabled;
extern std::string proxy_server;
extern std::string proxy_override;

// Start-up: reads the proxy settings and opens the session.
void open_internet_session();
void internet_open_with_proxy();
// Shutdown: closes every cached connection and the session.
void close_internet_handles();
// Tests: open a session with explicit proxy settings, bypassing the registry.
void open_internet_session_with(const inet::proxy_settings& proxy);

// The connection for a URL's scheme, host and port, made on first use with the credentials given then.
std::shared_ptr<inet::connection> cached_connection(const inet::url_parts& parts, const std::string& user,
                                                    const std::string& password);
std::size_t connection_cache_size();
