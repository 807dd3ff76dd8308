#include "foundation/xml_tree.h"

#include <cstring>

namespace {

// Splits at the first slash: the first piece and the rest (has_rest false for a single piece).
struct path_head {
    std::string first;
    std::string rest;
    bool has_rest = false;
};

path_head split_head(const std::string& path) {
    const auto slash = path.find('/');
    if (slash == std::string::npos) return {path, {}, false};
    return {path.substr(0, slash), path.substr(slash + 1), true};
}

}  // namespace

// Tears the subtree down depth first without recursion and without allocating (running out of memory in a
// destructor would end the process). The way back up is kept in the tree's own vectors: a node we descend
// from has just given up a child, so its vector has a free slot for the link to the node above it.
xml_node::~xml_node() {
    xml_node_ptr held;  // the node being emptied, when it is not this one
    xml_node_ptr up;    // the node above held, whose last element links further up
    for (;;) {
        xml_node& current = held ? *held : *this;
        if (!current.children_.empty()) {
            xml_node_ptr child = std::move(current.children_.back());
            current.children_.pop_back();
            if (child && child.use_count() == 1 && !child->children_.empty()) {
                if (held) {
                    current.children_.push_back(std::move(up));
                    up = std::move(held);
                }
                held = std::move(child);
            }
            continue;  // a leaf, or a node someone else still holds, is simply let go
        }
        if (!held) break;
        if (up) {
            xml_node_ptr parent = std::move(up);
            up = std::move(parent->children_.back());
            parent->children_.pop_back();
            held = std::move(parent);
        } else {
            held.reset();
        }
    }
}

xml_node_ptr xml_node::find(const std::string& path) const {
    const path_head head = split_head(path);
    for (const auto& child : children_) {
        if (child->name_ != head.first) continue;
        return head.has_rest ? child->find(head.rest) : child;
    }
    return {};
}

std::vector<xml_node_ptr> xml_node::find_all(const std::string& path) const {
    const path_head head = split_head(path);
    std::vector<xml_node_ptr> result;
    for (const auto& child : children_) {
        if (child->name_ != head.first) continue;
        if (head.has_rest) return child->find_all(head.rest);
        result.push_back(child);
    }
    return result;
}

std::string xml_node::attribute(const std::string& name) const {
    for (const auto& [key, value] : attributes_) {
        if (key == name) return value;
    }
    return {};
}

std::vector<std::vector<std::string>> xml_node::attribute_rows(const std::string& path,
                                                               const std::vector<std::string>& names) const {
    std::vector<std::vector<std::string>> rows;
    for (const auto& node : find_all(path)) {
        auto& row = rows.emplace_back();
        row.reserve(names.size());
        for (const auto& name : names)
            row.push_back(node->attribute(name));
    }
    return rows;
}

std::vector<std::vector<std::string>> xml_node::child_text_rows(const std::string& path,
                                                                const std::vector<std::string>& names) const {
    std::vector<std::vector<std::string>> rows;
    for (const auto& node : find_all(path)) {
        auto& row = rows.emplace_back();
        row.reserve(names.size());
        for (const auto& name : names) {
            const auto child = node->find(name);
            row.push_back(child ? child->text_ : std::string());
        }
    }
    return rows;
}

namespace {

// What a node takes on the heap besides its texts: the node and its shared count in one block, the block's
// own bookkeeping, and its link in the parent's list, which may hold twice the room it uses.
constexpr std::size_t node_bytes = sizeof(xml_node) + 32 + 2 * sizeof(xml_node_ptr);

// A text takes its bytes beyond what fits inside the string itself, with the block's bookkeeping.
std::size_t text_bytes(std::size_t length) {
    return length < 16 ? 0 : length + 17;
}

}  // namespace

bool dom_builder::take(std::size_t bytes) {
    if (!refusal_.empty()) return false;
    bytes_ += bytes;
    if (bytes_ <= max_bytes_) return true;
    refusal_ = "document needs more than " + std::to_string(max_bytes_ >> 20) + " MiB as a tree; refused";
    return false;
}

void dom_builder::start_element(const char* name, const char** attributes) {
    // Sized once: grown pair by pair, a row of attributes would hold up to twice the room it needs.
    std::size_t count = 0;
    std::size_t bytes = node_bytes + text_bytes(std::strlen(name));
    for (const char** a = attributes; a && a[0] && a[1]; a += 2) {
        ++count;
        bytes += sizeof(std::pair<std::string, std::string>) + text_bytes(std::strlen(a[0])) +
                 text_bytes(std::strlen(a[1]));
    }
    if (!take(bytes)) return;
    auto node = std::make_shared<xml_node>(name);
    stack_.back()->children_.push_back(node);
    stack_.push_back(node);
    node->attributes_.reserve(count);
    for (const char** a = attributes; a && a[0] && a[1]; a += 2)
        node->attributes_.emplace_back(a[0], a[1]);
}

void dom_builder::end_element(const char* /*name*/) {
    // Expat balances elements; the root itself never leaves the stack. Once the document is refused, an
    // end may still come whose start was never built.
    if (refusal_.empty() && stack_.size() > 1) stack_.pop_back();
}

void dom_builder::character_data(const char* text, int length) {
    // A text grows by doubling, so it may hold up to twice its length.
    if (length > 0 && take(2 * static_cast<std::size_t>(length)))
        stack_.back()->text_.append(text, static_cast<std::size_t>(length));
}

void dom_builder::xml_declaration(const char* version, const char* /*encoding*/, int /*standalone*/) {
    version_ = version;
}

xml_node_ptr xml_parse_tree(std::istream& in, xml_parse_status& status, const xml_tree_limits& limits) {
    auto root = std::make_shared<xml_node>("root");
    dom_builder builder(root, limits.max_bytes);
    xml_parser parser;
    parser.set_max_depth(limits.max_depth);
    try {
        status.ok_ = parser.parse(in, builder);
    } catch (const xml_error& e) {
        throw dom_error(e.what());
    }
    status.error_ = parser.error_text();
    status.failure_ = status.ok_                   ? xml_read_failure::none
                      : parser.refused_for_depth() ? xml_read_failure::too_deep
                      : !builder.refusal_.empty()  ? xml_read_failure::too_large
                                                   : xml_read_failure::malformed;
    status.version_ = builder.version();
    return root;
}

xml_node_ptr xml_parse_tree(std::istream& in, xml_parse_status& status) {
    return xml_parse_tree(in, status, xml_tree_limits{});
}

xml_node_ptr xml_parse_tree(std::istream& in) {
    xml_parse_status status;
    return xml_parse_tree(in, status);
}
