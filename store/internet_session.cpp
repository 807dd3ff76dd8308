/*
 * Holds the one root session under root_mutex and a cache of connections keyed by scheme, host and
 * port under cache_mutex. Start-up reads the proxy switches from the current user's Internet
 * Settings key, or a test passes them in, and opens the root. cached_connection hands out a
 * connection made on the current root and replaces one made on an earlier root.
 * close_internet_handles empties the cache and drops the root; a connection a caller still holds
 * lives on through its shared_ptr.
 */
#include "store/internet_session.h"

#include <boost/format.hpp>
#include <map>
#include <tuple>

#include "foundation/log.h"
#include "platform/os/registry.h"
#include "store/app_settings.h"

bool proxy_enabled = false;
std::string proxy_server;
std::string proxy_override;

namespace {

std::mutex root_mutex;
std::shared_ptr<inet::session> root;

using connection_key = std::tuple<std::string, std::string, int>;
std::recursive_mutex cache_mutex;
std::map<connection_key, std::shared_ptr<inet::connection>> connection_cache;

void open_root(const inet::proxy_settings& proxy) {
    auto session = std::make_shared<inet::session>(proxy);
    // Set before the session is published, so no request sees it without the limit.
    session->set_max_connections_per_server(5);
    {
        std::lock_guard lock(root_mutex);
        root = session;
    }
    log_line("_session valid");
    if (!proxy.enabled) return;
    // The password never goes to the log.
    log_line((boost::format("using proxy server: %1% %2%:%3%") % proxy.server % proxy_username %
              (proxy_password.empty() ? "" : "***"))
                 .str());
    // Stored proxy credentials go onto the session up front only when both the name and the
    // password are set.
    if (!proxy_username.empty() && !proxy_password.empty())
        session->set_proxy_credentials(proxy_username, proxy_password);
}

}  // namespace

std::shared_ptr<inet::session> internet_root() {
    std::lock_guard lock(root_mutex);
    return root;
}

void open_internet_session() {
    internet_open_with_proxy();
}

void internet_open_with_proxy() {
    registry_key key(registry_root::current_user);
    // When the key can't be opened, the globals keep their earlier values.
    if (key.open("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings")) {
        proxy_enabled = key.read_dword("ProxyEnable") != 0;
        proxy_server = key.read_string("ProxyServer");
        proxy_override = key.read_string("ProxyOverride");
        key.close();
    }
    inet::proxy_settings proxy;
    proxy.enabled = proxy_enabled;
    if (proxy_enabled) {
        proxy.server = proxy_server;
        proxy.bypass = proxy_override;
    }
    open_root(proxy);
}

void open_internet_session_with(const inet::proxy_settings& proxy) {
    proxy_enabled = proxy.enabled;
    proxy_server = proxy.server;
    proxy_override = proxy.bypass;
    open_root(proxy);
}

void close_internet_handles() {
    std::lock_guard lock(root_mutex);
    if (!root) return;
    {
        // The cache lock is taken inside the root lock; cached_connection releases the root lock
        // before taking the cache lock, so the two are never held in the opposite order.
        std::lock_guard cache_lock(cache_mutex);
        connection_cache.clear();
    }
    root.reset();
}

std::shared_ptr<inet::connection> cached_connection(const inet::url_parts& parts, const std::string& user,
                                                    const std::string& password) {
    auto session = internet_root();
    if (!session) return nullptr;
    std::lock_guard lock(cache_mutex);
    auto key = connection_key{parts.scheme, parts.host, parts.port};
    auto& slot = connection_cache[key];
    // A slot made on a root that has since been replaced is rebuilt. The user and password count
    // only when the slot is made, and later calls' credentials are ignored.
    if (!slot || &slot->root() != session.get())
        slot = std::make_shared<inet::connection>(*session, parts.scheme, parts.host, parts.port, user,
                                                  password);
    return slot;
}

std::size_t connection_cache_size() {
    std::lock_guard lock(cache_mutex);
    return connection_cache.size();
}
