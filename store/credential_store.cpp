/*
 * Keeps named secrets either in the desktop keyring through libsecret or in a mutex-guarded map
 * that lasts only for this run. A write first tries the keyring and falls back to the map when the
 * keyring is absent, forced off, or refuses. A read looks in the map first, so a run-only value
 * wins over the keyring. A successful keyring write or clear erases the map's copy, so an older
 * run-only value cannot hide it. Whether a keyring is reachable is probed once per process.
 */
#include "store/credential_store.h"

#include <sys/stat.h>
#include <cstdlib>
#include <map>
#include <mutex>

#ifdef MIROVANTA_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace {

// Guards both memory_secrets and memory_only; the keyring probe itself runs outside it.
std::mutex secrets_mutex;
// Secrets held for this run only: used when no keyring answers or it refused a write.
std::map<std::string, std::string> memory_secrets;
bool memory_only = false;

#ifdef MIROVANTA_HAVE_LIBSECRET

const SecretSchema* mirovanta_schema() {
    // One string attribute, "key", identifies each secret; the null-named entry ends the attribute
    // list. Being static, the returned pointer stays valid for every libsecret call.
    static const SecretSchema schema = {
        "com.corvane.Mirovanta.Credential",
        SECRET_SCHEMA_NONE,
        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Without a session bus address GLib would try to autolaunch one; a missing keyring service would be
// activated with D-Bus's long default timeout. Both are ruled out before libsecret is called.
bool session_bus_present() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    // The usual per-user bus lives at $XDG_RUNTIME_DIR/bus; it counts only when that path exists
    // and is a socket.
    struct stat st {};
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Asks the bus daemon whether any process currently owns the secrets service name, waiting at most
// 500 ms. It does not start the service, and any failure counts as not owned.
bool secret_service_owned() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
        nullptr, &error);
    bool owned = false;
    if (reply) {
        gboolean has_owner = FALSE;
        g_variant_get(reply, "(b)", &has_owner);
        owned = has_owner;
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    g_object_unref(bus);
    return owned;
}

#endif

}  // namespace

bool keyring_available() {
#ifdef MIROVANTA_HAVE_LIBSECRET
    // Probed once, at the first call; later calls only read memory_only, which tests may switch at
    // any time.
    static const bool available = session_bus_present() && secret_service_owned();
    std::lock_guard<std::mutex> lock(secrets_mutex);
    return available && !memory_only;
#else
    return false;
#endif
}

void use_memory_secrets_only(bool on) {
    std::lock_guard<std::mutex> lock(secrets_mutex);
    memory_only = on;
}

void store_secret(const std::string& key, const std::string& value) {
#ifdef MIROVANTA_HAVE_LIBSECRET
    if (keyring_available()) {
        GError* error = nullptr;
        if (value.empty()) {
            secret_password_clear_sync(mirovanta_schema(), nullptr, &error, "key", key.c_str(), nullptr);
        } else {
            secret_password_store_sync(mirovanta_schema(), SECRET_COLLECTION_DEFAULT,
                                       ("Mirovanta " + key).c_str(), value.c_str(), nullptr, &error, "key",
                                       key.c_str(), nullptr);
        }
        // Success, whether storing or clearing: the run-only copy is dropped so that load_secret
        // reaches the keyring value.
        if (!error) {
            std::lock_guard<std::mutex> lock(secrets_mutex);
            memory_secrets.erase(key);
            return;
        }
        // The keyring refused (locked, dismissed prompt): keep the secret for this run instead.
        g_error_free(error);
    }
#endif
    // Reached with no keyring or after a refused keyring write; an empty value removes the
    // run-only copy.
    std::lock_guard<std::mutex> lock(secrets_mutex);
    if (value.empty()) {
        memory_secrets.erase(key);
    } else {
        memory_secrets[key] = value;
    }
}

std::string load_secret(const std::string& key) {
    {
        std::lock_guard<std::mutex> lock(secrets_mutex);
        auto it = memory_secrets.find(key);
        if (it != memory_secrets.end()) return it->second;
    }
#ifdef MIROVANTA_HAVE_LIBSECRET
    if (keyring_available()) {
        GError* error = nullptr;
        // A lookup error is discarded, so a failed lookup and a missing secret both give the empty
        // text.
        gchar* found =
            secret_password_lookup_sync(mirovanta_schema(), nullptr, &error, "key", key.c_str(), nullptr);
        if (error) g_error_free(error);
        if (found) {
            std::string value(found);
            secret_password_free(found);
            return value;
        }
    }
#endif
    return {};
}
