/*
 * Holds the client's side of the server session: the installation id, the user's e-mail and id,
 * and the session id, which stays 0 until a log-in succeeds. server_login posts the identity to
 * nlogin.php, parses the XML reply, and stores the session id, user id, package list and newest
 * version. resolve_resource and submit_request then put the sid and uid into later requests. The
 * ids are atomics, while the package list and version sit behind one mutex and are handed out as
 * copies. init_session and save_session_settings move the identity between these globals and the
 * app settings tables.
 */
#include "store/server_session.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>
#include <mutex>
#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/log.h"
#include "platform/os/adapters.h"
#include "store/app_settings.h"
#include "store/credential_store.h"
#include "store/hex_text.h"
#include "store/http_client.h"
#include "store/links.h"
#include "store/local_store.h"
#include "store/ui_text.h"

std::string current_installation_id;
std::string user_email;
std::atomic<unsigned> user_id{0};
std::atomic<unsigned> session_id{0};

namespace {

// Guards packages and newest only; the identity strings are read and written without it.
std::mutex session_mutex;
std::vector<package_record> packages;
version newest;

}  // namespace

// Returns a copy, so callers can iterate it while a log-in replaces the list.
std::vector<package_record> server_packages() {
    std::lock_guard lock(session_mutex);
    return packages;
}

bool find_server_package(const std::string& id, package_record& out) {
    std::lock_guard lock(session_mutex);
    for (const auto& p : packages) {
        if (p.id == id) {
            out = p;
            return true;
        }
    }
    return false;
}

version latest_version() {
    std::lock_guard lock(session_mutex);
    return newest;
}

// Writes two upper-case digits per byte, high nibble first; the bytes {0x0A, 0xF3} give "0AF3".
std::string to_hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Escapes the blank, every control byte, DEL, '&' and '#', and passes other bytes through as they
// are, including those of 0x80 and above; "a b&c" becomes "a%20b%26c".
std::string query_value(const std::string& value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char byte : value) {
        const auto c = static_cast<unsigned char>(byte);
        if (c <= 0x20 || c == 0x7F || c == '&' || c == '#') {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes the first attribute with that name. A present but empty value, or one like "12a", also
// raises.
int xml_attribute_int(const xml_node& element, const std::string& name) {
    for (const auto& [key, value] : element.attributes_)
        if (key == name) return boost::lexical_cast<int>(value);
    return 0;
}

// Appends to the list without clearing it; when a database error occurs, whatever was read before
// it stays in the list.
void installed_languages(std::vector<std::string>& list) {
    try {
        db::statement select(db::get_connection());
        select.prepare("select distinct lang from lang_text");
        std::string code;
        while (select.fetch(std::tie(code)))
            list.push_back(code);
    } catch (const db::db_error& e) {
        report_error(e.what());
    }
}

// Sets session_id to 0 first, so a failed or stopped log-in leaves no session and has_session is
// false while the request is running.
bool server_login(std::stop_token stop) {
    log_line("logging in to server");
    session_id = 0;
    if (stop.stop_requested()) return false;
    form_post form(server_base() + "nlogin.php");
    form.add_field("eid", query_value(current_installation_id));
    form.add_field("email", url_encode(user_email));
    form.add_field("lang", query_value(current_language()));
    form.add_field("vers", own_version.to_string());
    std::stringstream body;
    http_request request(form.body(), body);
    request.set_limits(request_limits::login);
    request.set_kind(request_kind::login);
    progress_listener listener;
    {
        // A stop ends the reply's reading at its next bytes.
        std::stop_callback on_stop(stop,
                                   [&listener] { listener.set_status(progress_listener::state_cancelled); });
        request.perform(listener);
    }
    // Checks both flags, because a stop may come after the whole reply was read and the listener
    // was never cancelled.
    if (listener.stopped() || stop.stop_requested()) return false;

    xml_parse_status status;
    xml_node_ptr root = xml_parse_tree(body, status);
    if (!status.ok_) report_error(status.error_);
    xml_node_ptr login = status.ok_ ? root->find("login") : nullptr;
    if (!login) return false;

    // user_id and newest are set while the reply is read, so they change even when the sid then
    // proves to be a refusal; the stored uid and the package list change only after a positive
    // sid.
    int sid = 0;
    std::vector<package_record> records;
    try {
        sid = xml_attribute_int(*login, "sid");
        int uid = xml_attribute_int(*login, "uid");
        user_id = static_cast<unsigned>(std::max(uid, 0));
        for (const auto& child : login->children_)
            if (child->name_ == "package")
                records.push_back({child->attribute("id"), parse_http_date(child->attribute("updated"))});
        if (xml_node_ptr v = login->find("versionx")) {
            version vid = version::parse(v->attribute("vid"));
            std::lock_guard lock(session_mutex);
            newest = vid;
        }
    } catch (const std::exception& e) {
        // A sid, uid or version that is not a number is a refusal, not a crash.
        log_line(std::string("log-in reply not understood: ") + e.what());
        return false;
    }
    if (sid <= 0) return false;

    session_id = static_cast<unsigned>(sid);
    set_app_setting("uid", user_id.load());
    {
        std::lock_guard lock(session_mutex);
        packages = std::move(records);
    }
    settle_current_language(false);
    return true;
}

// When the current language has no rows in lang_text, switches to "eng", stores it, and returns
// without calling load_language_texts.
void settle_current_language(bool store_always) {
    std::vector<std::string> languages;
    installed_languages(languages);
    std::string current = current_language();
    if (std::find(languages.begin(), languages.end(), current) == languages.end()) {
        set_language("eng");
        set_app_string("lang", "eng");
        return;
    }
    if (store_always) set_app_string("lang", current);
    load_language_texts(current);
}

bool ensure_server_login(std::stop_token stop) {
    return has_session() || server_login(stop);
}

// The form's body is returned as the URL, and out_id is the resource id unchanged.
bool resolve_resource(const std::string& type, const std::string& resource_id, std::string& url,
                      std::string& out_id) {
    form_post form(server_base() + "data_chain.php");
    form.add_field("resid", query_value(resource_id));
    form.add_field("sid", std::to_string(session_id.load()));
    form.add_field("type", query_value(type));
    form.add_field("uid", std::to_string(user_id.load()));
    url = form.body();
    out_id = resource_id;
    return session_id.load() != 0;
}

form_post submit_request() {
    form_post form(server_base() + "submit.php");
    form.add_field("sid", std::to_string(session_id.load()));
    form.add_field("uid", std::to_string(user_id.load()));
    return form;
}

// The stored "ead" goes through installation_id and is written back, so once chosen the id is kept
// across runs. A negative stored uid is clamped to 0, and the e-mail is read only when there is a
// uid.
void init_session() {
    log_line("initializing session data");
    std::string stored = get_app_string("ead");
    log_line(stored);
    current_installation_id = installation_id(stored);
    log_line(current_installation_id);
    set_app_string("ead", current_installation_id);
    user_id = static_cast<unsigned>(std::max(0.0, get_app_setting("uid")));
    if (user_id != 0) {
        log_line((boost::format("uid: %1%") % user_id.load()).str());
        user_email = get_app_string("email");
    } else {
        log_line("uid = 0");
    }
}

void save_session_settings() {
    set_app_string("email", user_email);
    set_app_string("lang", current_language());
    set_app_setting("uid", user_id.load());
    set_app_string("auth_username", string_to_hex(auth_username));
    set_app_string("proxy_username", string_to_hex(proxy_username));
    // Passwords stay out of the database: the keyring (or this run's memory) keeps them.
    set_app_string("auth_password", "");
    set_app_string("proxy_password", "");
    store_secret("auth_password", auth_password);
    store_secret("proxy_password", proxy_password);
}

std::string installation_id(const std::string& stored) {
    return installation_id(stored, os::ethernet_addresses());
}

// Order of choice: a stored id starting with 'U'; a stored id that matches an adapter; the first
// adapter, in the set's sorted order, that starts with one of the prefixes; any non-empty stored
// id; otherwise a new id. With no stored id and the candidates {"001122334455", "A0B1C2D3E4F5"},
// the result is "001122334455".
std::string installation_id(const std::string& stored, const std::set<std::string>& candidates) {
    if (!stored.empty() && stored[0] == 'U') return stored;
    if (!stored.empty() && candidates.contains(stored)) return stored;
    static const char* const prefixes[] = {"00", "02", "08", "10", "80", "A0", "AA"};
    for (const auto& c : candidates)
        for (const char* p : prefixes)
            if (c.starts_with(p)) return c;
    if (!stored.empty()) return stored;
    auto guid = os::make_guid();
    // Six bytes of the GUID from offset 10 give 12 hex digits, and the first digit is then
    // replaced by 'U'.
    std::string id = to_hex(guid.data() + 10, 6);
    id[0] = 'U';
    return id;
}

// The atomics and strings are cleared outside the lock; only the package list and the version are
// cleared under it.
void reset_session() {
    session_id = 0;
    user_id = 0;
    user_email.clear();
    current_installation_id.clear();
    std::lock_guard lock(session_mutex);
    packages.clear();
    newest = version();
}
