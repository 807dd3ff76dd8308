// Text helpers for what the system sends out: XML attribute escaping, query-string encoding and
// request URLs built from named form fields.
#pragma once

#include <map>
#include <string>
#include <utility>

// Replaces " & ' < > by their entities.
std::string xml_escape(const std::string& text);

// Percent-encodes every printable byte that is not a letter or digit, tab, CR, VT and DEL; a line feed
// becomes %0D%0A. Other bytes, including 80-FF, pass unchanged.
std::string url_encode(const std::string& text);

// Fields come out sorted by name, whatever the order they were added in.
class form_post {
  public:
    explicit form_post(std::string base_url) : base_url_(std::move(base_url)) {}
    // The value is stored as given (callers url_encode values that may hold reserved characters); a
    // name already present keeps its first value.
    void add_field(const std::string& name, const std::string& value) { fields_.emplace(name, value); }
    // The base URL, then "?" and the fields as name=value joined by "&".
    std::string body() const;

  private:
    std::map<std::string, std::string> fields_;
    std::string base_url_;
};
