// The session with the application's server: the log-in, resource addresses and submissions, and the
// identity that goes with them (installation id, user id, e-mail, session id, the server's package list).
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "foundation/escape.h"
#include "foundation/xml_tree.h"
#include "store/version.h"

struct package_record {
    std::string id;
    double updated = 0;  // Julian day
};

// 12 upper-case hex digits of an adapter address, or "U" and 11 hex digits made from a GUID.
extern std::string current_installation_id;
extern std::string user_email;
extern std::atomic<unsigned> user_id;
// 0: no session.
extern std::atomic<unsigned> session_id;

inline bool has_session() {
    return session_id.load() != 0;
}

// The package list of the last successful log-in, whole, and one package of it.
std::vector<package_record> server_packages();
bool find_server_package(const std::string& id, package_record& out);
// The newest program version the server named.
version latest_version();

// Logs in and takes over the reply; false when the request failed or the server refused, or when a stop was
// requested (the reply is then dropped as it arrives).
bool server_login(std::stop_token stop = {});
// Logs in only when there is no session yet, so one start never logs in twice.
bool ensure_server_login(std::stop_token stop = {});
// The data_chain.php address of a resource; false when there is no session (the URL is built all the same).
bool resolve_resource(const std::string& type, const std::string& resource_id, std::string& url,
                      std::string& out_id);
// A form for submit.php already holding sid and uid.
form_post submit_request();

void init_session();
void save_session_settings();

// The installation id for the stored one, from this machine's adapters (or the given candidates).
std::string installation_id(const std::string& stored);
std::string installation_id(const std::string& stored, const std::set<std::string>& candidates);
void installed_languages(std::vector<std::string>& list);
// Loads the current language's texts, falling back to "eng" (and storing it as "lang") when the current
// language has none installed; store_always writes "lang" in either case.
void settle_current_language(bool store_always);
// The attribute as a decimal int; 0 when missing. Raises boost::bad_lexical_cast for any other text.
int xml_attribute_int(const xml_node& element, const std::string& name);
std::string to_hex(const unsigned char* bytes, std::size_t count);
// A query value with the bytes that would break a query (&, #, blank, control bytes) percent-encoded.
std::string query_value(const std::string& value);

// Tests: forget the session, the identity and the package list.
void reset_session();
