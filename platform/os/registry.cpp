/*
 * Keeps registry values in one INI file. Each key is a section named root\subkey, each value is a
 * name=text line, and the default value is stored under "@". Every read and write loads the whole
 * file again under a process-wide mutex. A write rebuilds the file from the kept raw lines, so
 * comments and lines it does not understand survive. Names compare without regard to case.
 */
#include "platform/os/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/os/folders.h"

namespace {

// Writers in this process take turns; the file is replaced whole by a rename, so readers never see half.
std::mutex registry_mutex_;

// One entry per line of the file, in file order. The section comes from the nearest header above,
// or is "" before any header.
struct ini_line {
    std::string section;  // the section this line belongs to
    std::string name;     // empty for headers, comments and blank lines
    std::string text;     // the raw line
};

bool iequals(const std::string& a, const std::string& b) {
    // Each char is widened through unsigned char because tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string escape(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes escape. A backslash followed by n gives a newline, and one followed by r gives a carriage
// return. Any other escaped character stands for itself, and a backslash at the very end is kept.
std::string unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        char n = v[++i];
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    }
    return out;
}

std::vector<ini_line> load(const std::string& path) {
    std::vector<ini_line> lines;
    std::ifstream in(path);
    std::string raw, section;
    while (std::getline(in, raw)) {
        ini_line l{section, "", raw};
        if (!raw.empty() && raw.front() == '[' && raw.back() == ']') {
            section = raw.substr(1, raw.size() - 2);
            l.section = section;
        } else if (auto eq = raw.find('='); eq != std::string::npos && raw[0] != ';' && raw[0] != '#') {
            l.name = raw.substr(0, eq);
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

bool section_exists(const std::vector<ini_line>& lines, const std::string& section) {
    return std::any_of(lines.begin(), lines.end(), [&](const ini_line& l) {
        // Only a header line proves that a section exists; a value line alone does not.
        return l.name.empty() && l.text.size() >= 2 && l.text.front() == '[' && iequals(l.section, section);
    });
}

// Writes beside the file and renames over it, so a failed write leaves the old contents.
bool save(const std::string& path, const std::vector<ini_line>& lines) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::string all;
    for (const auto& l : lines)
        all += l.text + "\n";
    // A short write counts as failure. fsync and close still run, so the descriptor is always
    // closed, and the data reach the disk before the rename shows them.
    bool ok = ::write(fd, all.data(), all.size()) == static_cast<ssize_t>(all.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool storable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; });
}

// A value name the file can give back as it was written: a line starting with ";" or "#" reads as a
// comment, one starting with "[" as a section, "@" is how the default (empty) name is stored, and "="
// ends the name.
bool storable_name(const std::string& name) {
    if (!storable(name) || name.find('=') != std::string::npos || name == "@") return false;
    return name.empty() || (name.front() != ';' && name.front() != '#' && name.front() != '[');
}

const char* root_name(registry_root root) {
    switch (root) {
        case registry_root::local_machine:
            return "HKEY_LOCAL_MACHINE";
        case registry_root::current_user:
            return "HKEY_CURRENT_USER";
        case registry_root::classes_root:
            return "HKEY_CLASSES_ROOT";
    }
    return "";
}

}  // namespace

std::optional<std::string> registry_key::file_path() {
    auto config = os::config_folder();
    if (!config) return std::nullopt;
    return os::join_path(os::join_path(*config, "Corvane"), "registry.ini");
}

std::string registry_key::section_name() const {
    return std::string(root_name(root_)) + "\\" + *subkey_;
}

bool registry_key::open(const std::string& subkey, registry_access access) {
    // Closing first means a failed open leaves no key open, not the previous one.
    close();
    // A ']' would end the section header early, and a line break would split it, so such subkeys
    // are refused.
    if (subkey.empty() || !storable(subkey) || subkey.find(']') != std::string::npos) return false;
    if (access == registry_access::read) {
        auto path = file_path();
        std::lock_guard lock(registry_mutex_);
        // Read access needs an existing header. Write access opens without touching the file.
        if (!path || !section_exists(load(*path), std::string(root_name(root_)) + "\\" + subkey))
            return false;
    }
    subkey_ = subkey;
    writable_ = access == registry_access::write;
    return true;
}

std::optional<std::string> registry_key::read_value(const std::string& name) const {
    auto path = file_path();
    if (!subkey_ || !path) return std::nullopt;
    const std::string key = name.empty() ? "@" : name;
    std::lock_guard lock(registry_mutex_);
    for (const auto& l : load(*path))
        if (!l.name.empty() && iequals(l.section, section_name()) && iequals(l.name, key))
            return unescape(l.text.substr(l.name.size() + 1));
    return std::nullopt;
}

std::uint32_t registry_key::read_dword(const std::string& name) const {
    auto text = read_value(name);
    if (!text || text->empty()) return 0;
    char* end = nullptr;
    // Base 0 follows C prefixes: "0x1F" gives 31 and "010" gives 8. Trailing text such as "12ab",
    // anything above 4294967295, or a leading '-' gives 0.
    unsigned long long v = std::strtoull(text->c_str(), &end, 0);
    if (*end != '\0' || v > 0xFFFFFFFFull || text->front() == '-') return 0;
    return static_cast<std::uint32_t>(v);
}

std::string registry_key::read_string(const std::string& name) const {
    return read_value(name).value_or("");
}

bool registry_key::write_dword(const std::string& name, std::uint32_t value) {
    // Stored as decimal text, which read_dword reads back.
    return write_value(name, std::to_string(value));
}

bool registry_key::write_string(const std::string& name, const std::string& value) {
    return write_value(name, escape(value));
}

bool registry_key::write_value(const std::string& name, const std::string& stored) {
    auto path = file_path();
    if (!subkey_ || !writable_ || !path) return false;
    if (!storable_name(name)) return false;
    const std::string key = name.empty() ? "@" : name;
    // file_path succeeded, so config_folder has a value here. The folder is made before the lock
    // is taken.
    if (!os::make_folders(os::join_path(*os::config_folder(), "Corvane"))) return false;

    std::lock_guard lock(registry_mutex_);
    auto lines = load(*path);
    const std::string section = section_name();
    std::string entry = key + "=" + stored;
    auto same = [&](const ini_line& l) {
        return !l.name.empty() && iequals(l.section, section) && iequals(l.name, key);
    };
    // An existing value keeps its place in the file; only its text changes.
    if (auto it = std::find_if(lines.begin(), lines.end(), same); it != lines.end()) {
        it->text = entry;
    } else if (section_exists(lines, section)) {
        // After the last line of the section.
        auto last = std::find_if(lines.rbegin(), lines.rend(),
                                 [&](const ini_line& l) { return iequals(l.section, section); });
        lines.insert(last.base(), ini_line{section, key, entry});
    } else {
        lines.push_back(ini_line{section, "", "[" + section + "]"});
        lines.push_back(ini_line{section, key, entry});
    }
    return save(*path, lines);
}
