/*
 * Keeps the links table in memory with the server base and image prefix that derive from it. A
 * reload builds a new map and swaps the shared pointer under links_mutex, and readers search a
 * copied pointer without the lock. Both addresses start as registry or sample-server defaults,
 * read lazily. A load overrides the prefix whenever the table names one, and the server base only
 * on the first successful load after start or reset_links.
 */
#include "store/links.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "platform/os/registry.h"

namespace {

using link_table = std::map<std::string, std::string>;

// Readers take a counted reference to the current table under the lock and look up without it; a reload
// builds a whole new table and swaps it in, so no reader ever sees a half-filled one.
std::mutex links_mutex;
std::shared_ptr<const link_table> link_map = std::make_shared<link_table>();
std::string current_server_base;
std::string current_image_prefix;
// Only reset_links sets this back to true; a failed load leaves it set, so the next load still
// chooses.
bool server_choice_pending = true;
bool defaults_applied = false;

const char* const registry_path = "Software\\Corvane\\Mirovanta";

// A failed open and a stored empty value both give the fallback.
std::string registry_value(const char* name, const char* fallback) {
    registry_key key(registry_root::current_user);
    std::string value;
    if (key.open(registry_path, registry_access::read)) value = key.read_string(name);
    key.close();
    return value.empty() ? fallback : value;
}

// The caller must hold links_mutex; the registry is read once until reset_links clears the flag.
void apply_defaults_locked() {
    if (defaults_applied) return;
    current_server_base = default_server_base();
    current_image_prefix = default_image_prefix();
    defaults_applied = true;
}

std::shared_ptr<const link_table> current_links() {
    std::lock_guard<std::mutex> lock(links_mutex);
    return link_map;
}

}  // namespace

std::string default_server_base() {
    return registry_value("server_base", "http://127.0.0.1:8642/");
}

std::string default_image_prefix() {
    return registry_value("image_prefix", "http://127.0.0.1:8642/media/images/");
}

void load_links() {
    auto fresh = std::make_shared<link_table>();
    std::vector<std::string> candidates;
    std::string new_prefix;
    bool has_prefix = false;
    try {
        db::statement select(db::get_connection());
        select.prepare("select id, value from links");
        for (auto& row : select.fetch_all()) {
            if (row.size() < 2) continue;
            // Copied before the move below empties row[1]; comparing the first 13 bytes matches
            // every id that begins with this text.
            if (row[0].compare(0, 13, "dbprefix_2.10") == 0) candidates.push_back(row[1]);
            if (row[0] == "imgprefix_2.10") {
                new_prefix = row[1];
                has_prefix = true;
            }
            fresh->emplace(std::move(row[0]), std::move(row[1]));
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        return;
    }
    std::lock_guard<std::mutex> lock(links_mutex);
    // Applied before the overrides below; if it ran later, the defaults would overwrite the prefix
    // and server base just taken from the table.
    apply_defaults_locked();
    link_map = std::move(fresh);
    if (has_prefix) current_image_prefix = new_prefix;
    if (server_choice_pending) {
        server_choice_pending = false;
        // Only the first successful load chooses, and with no candidates the default base stays
        // for the run. With three candidates and rand() giving 7, 7 % 3 picks index 1.
        if (!candidates.empty())
            current_server_base = candidates[static_cast<std::size_t>(std::rand()) % candidates.size()];
    }
}

std::string get_link(const std::string& id) {
    // The counted reference keeps this table alive even if a reload swaps in another during the
    // lookup.
    auto links = current_links();
    auto it = links->find(id);
    return it == links->end() ? std::string() : it->second;
}

std::string image_url(const std::string& id) {
    return image_prefix() + get_link(id);
}

bool links_loaded() {
    return current_links()->size() > 1;
}

std::string server_base() {
    std::lock_guard<std::mutex> lock(links_mutex);
    apply_defaults_locked();
    return current_server_base;
}

std::string image_prefix() {
    std::lock_guard<std::mutex> lock(links_mutex);
    apply_defaults_locked();
    return current_image_prefix;
}

void reset_links() {
    std::lock_guard<std::mutex> lock(links_mutex);
    link_map = std::make_shared<link_table>();
    server_choice_pending = true;
    defaults_applied = false;
}
