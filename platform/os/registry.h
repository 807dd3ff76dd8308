// Named values kept between runs under a root and a key path, the stand-in for the system registry: an INI
// file under $XDG_CONFIG_HOME/Corvane/ with one section per key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class registry_root { local_machine, current_user, classes_root };

enum class registry_access { read, write };

class registry_key {
  public:
    explicit registry_key(registry_root root) : root_(root) {}

    // Closes any open key, then opens the subkey (backslash-separated path). Read access needs the key to
    // exist; write access makes it on the first write. True on success.
    bool open(const std::string& subkey, registry_access access = registry_access::read);
    void close() { subkey_.reset(); }
    bool is_open() const { return subkey_.has_value(); }

    // 0 when no key is open, the value is missing or is not a number.
    std::uint32_t read_dword(const std::string& name) const;
    // The value's text; an empty name reads the key's default value. Empty when missing or not open.
    std::string read_string(const std::string& name) const;

    // Store a value; false when no key is open for writing, a name or key cannot be stored, or the file
    // cannot be written (what was stored before is then left as it was).
    bool write_dword(const std::string& name, std::uint32_t value);
    bool write_string(const std::string& name, const std::string& value);

    // The file that holds every key; $XDG_CONFIG_HOME/Corvane/registry.ini.
    static std::optional<std::string> file_path();

  private:
    std::string section_name() const;
    std::optional<std::string> read_value(const std::string& name) const;
    bool write_value(const std::string& name, const std::string& value);

    registry_root root_;
    std::optional<std::string> subkey_;
    bool writable_ = false;
};
