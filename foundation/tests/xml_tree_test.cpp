/*
 * Tests xml_parse_tree, which builds xml_node objects under a node named root, and the lookups on
 * the tree: find and find_all by slash-separated path, single attributes, and rows of attributes
 * or child texts. tree_of runs a parse and discards stderr. When the caller asks for the status,
 * it reports success, error text with line, failure kind and declared version. Later cases check
 * that broken, too deep or too large documents keep what was read before the cut. They also check
 * that very deep or wide trees are built and torn down, the last one while allocations fail.
 */
#include "foundation/xml_tree.h"

#include "foundation/tests/allocation_failure.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Without a status pointer a local one takes the result. Stderr is captured so the parser's error
// line stays out of the test output.
xml_node_ptr tree_of(const std::string& xml, xml_parse_status* status = nullptr) {
    std::istringstream in(xml);
    xml_parse_status local;
    testing::internal::CaptureStderr();
    auto root = xml_parse_tree(in, status ? *status : local);
    testing::internal::GetCapturedStderr();
    return root;
}

std::vector<std::string> names_of(const std::vector<xml_node_ptr>& nodes) {
    std::vector<std::string> names;
    for (const auto& n : nodes)
        names.push_back(n->name_ + ":" + n->attribute("id"));
    return names;
}

TEST(xml_tree, builds_names_texts_and_ordered_attributes_under_root) {
    xml_parse_status status;
    auto root = tree_of("<a>\n  <b id=\"1\" v=\"x\"/>\n  <b id=\"2\">x<c/>y<![CDATA[z]]></b>\n</a>", &status);
    EXPECT_TRUE(status.ok_);
    EXPECT_EQ(root->name_, "root");
    ASSERT_EQ(root->children_.size(), 1u);
    const auto a = root->children_[0];
    // Each element keeps only its own character data. a holds the newlines and indents between its
    // children. The second b holds "x", "y" and the CDATA "z" joined, with nothing from c.
    EXPECT_EQ(a->text_, "\n  \n  \n");
    ASSERT_EQ(a->children_.size(), 2u);
    EXPECT_EQ(a->children_[0]->text_, "");
    EXPECT_EQ(a->children_[1]->text_, "xyz");
    EXPECT_EQ(a->children_[0]->attribute("v"), "x");
    EXPECT_EQ(a->children_[0]->attribute("missing"), "");
}

TEST(xml_tree, duplicate_attribute_is_a_parse_error) {
    xml_parse_status status;
    auto root = tree_of("<a><b id=\"1\" id=\"2\"/></a>", &status);
    EXPECT_FALSE(status.ok_);
    EXPECT_EQ(status.error_, "duplicate attribute at line 1");
    ASSERT_EQ(root->children_.size(), 1u);  // a was opened before the error
}

TEST(xml_tree, paths_follow_the_first_element_of_each_name) {
    auto root = tree_of(
        "<doc><a><b id=\"1\"/><c id=\"c\"/><b id=\"2\"/><b id=\"3\"/></a>"
        "<a><b id=\"late\"/><d id=\"d\"/></a></doc>");
    struct path_case {
        const char* path;
        std::vector<std::string> all;
        std::string first;  // empty: find gives nothing
    };
    // Each segment follows only the first child of that name, so d in the second a is never found.
    // Empty segments, a leading slash and a different case match nothing.
    const std::vector<path_case> cases = {
        {"doc/a/b", {"b:1", "b:2", "b:3"}, "b:1"},
        {"doc/a/c", {"c:c"}, "c:c"},
        {"doc/a/d", {}, ""},  // only the first a is searched
        {"doc/x", {}, ""},
        {"", {}, ""},
        {"doc//a", {}, ""},
        {"/doc", {}, ""},
        {"Doc/a", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_of(root->find_all(c.path)), c.all) << c.path;
        const auto node = root->find(c.path);
        EXPECT_EQ(node ? node->name_ + ":" + node->attribute("id") : "", c.first) << c.path;
    }
}

TEST(xml_tree, attribute_and_child_text_rows_have_one_entry_per_name) {
    auto root = tree_of("<t><r id=\"1\" value=\"a\"><n>x</n><m>y</m></r><r id=\"2\"><m>z</m></r></t>");
    // Each row has one entry per requested name, in the requested order, with "" where the name is
    // absent; a path that matches nothing gives no rows.
    EXPECT_EQ(root->attribute_rows("t/r", {"id", "value"}),
              (std::vector<std::vector<std::string>>{{"1", "a"}, {"2", ""}}));
    EXPECT_EQ(root->child_text_rows("t/r", {"n", "m"}),
              (std::vector<std::vector<std::string>>{{"x", "y"}, {"", "z"}}));
    EXPECT_TRUE(root->attribute_rows("t/none", {"id"}).empty());
}

TEST(xml_tree, broken_document_keeps_rows_read_before_the_cut) {
    xml_parse_status status;
    auto root = tree_of("<t>\n<r id=\"1\"/>\n<r id=\"2\"/>\n<r id=", &status);
    EXPECT_FALSE(status.ok_);
    EXPECT_EQ(status.error_, "unclosed token at line 4");
    EXPECT_EQ(root->attribute_rows("t/r", {"id"}), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

TEST(xml_tree, empty_or_unreadable_stream_gives_a_bare_root) {
    xml_parse_status status;
    auto root = tree_of("", &status);
    EXPECT_FALSE(status.ok_);
    EXPECT_EQ(root->name_, "root");
    EXPECT_TRUE(root->children_.empty());

    std::istringstream failed("<a/>");
    // A stream already failed before parsing gives a root with no children.
    failed.setstate(std::ios::failbit);
    testing::internal::CaptureStderr();
    auto bare = xml_parse_tree(failed);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bare->children_.empty());
}

TEST(xml_tree, entity_from_own_dtd_is_dropped_from_text) {
    // Only the predefined &lt; becomes text. &e; from the document's own DTD adds nothing, leaving
    // "12<".
    auto root = tree_of("<!DOCTYPE a [<!ENTITY e \"xyz\">]><a>1&e;2&lt;</a>");
    ASSERT_TRUE(root->find("a"));
    EXPECT_EQ(root->find("a")->text_, "12<");
}

TEST(xml_tree, deeply_nested_document_is_built_and_released) {
    const int depth = 200000;
    std::string xml;
    xml.reserve(depth * 7);
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    xml_parse_status status;
    std::istringstream in(xml);
    // The depth limit is raised to the document's own depth, so all 200000 levels are built;
    // counting first children down the chain confirms it.
    auto root = xml_parse_tree(in, status, xml_tree_limits{depth, default_max_tree_bytes});
    EXPECT_TRUE(status.ok_);
    int levels = 0;
    for (auto n = root; !n->children_.empty(); n = n->children_[0])
        ++levels;
    EXPECT_EQ(levels, depth);
    root.reset();  // must not recurse once per level
}

// A document may nest only so deep and take only so much memory as a tree; past either it is refused with
// the reason, and the tree keeps what was read before.
TEST(xml_tree, a_document_too_deep_or_too_large_for_a_tree_is_refused) {
    std::string deep;
    // These a elements are never closed; the default depth limit refuses the document long before
    // the end.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    std::string wide = "<t>";
    for (int i = 0; i < 20000; ++i)
        wide += "<r v=\"a value longer than a short string\"/>";
    wide += "</t>";
    // Few nodes, but texts that take the memory: the character data counts as much as the elements do.
    std::string texts = "<t>";
    // Four texts of 512 KiB make 2 MiB of character data, twice the 1 MiB limit of that row.
    for (int i = 0; i < 4; ++i)
        texts += "<r>" + std::string(512 * 1024, 'x') + "</r>";
    texts += "</t>";
    struct row {
        const char* name;
        std::string xml;
        xml_tree_limits limits;
        const char* error;
        xml_read_failure failure;
    };
    for (const row& r : {
             row{"deep",
                 deep,
                 {},
                 "elements nested deeper than 256 levels; refused at line 1",
                 xml_read_failure::too_deep},
             row{"wide",
                 wide,
                 {256, 1 << 20},
                 "document needs more than 1 MiB as a tree; refused at line 1",
                 xml_read_failure::too_large},
             row{"cut short", "<t><r>", {}, "no element found at line 1", xml_read_failure::malformed},
             row{"texts",
                 texts,
                 {256, 1 << 20},
                 "document needs more than 1 MiB as a tree; refused at line 1",
                 xml_read_failure::too_large},
         }) {
        SCOPED_TRACE(r.name);
        std::istringstream in(r.xml);
        xml_parse_status status;
        testing::internal::CaptureStderr();
        const auto root = xml_parse_tree(in, status, r.limits);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(r.error) + "\n");
        EXPECT_FALSE(status.ok_);
        EXPECT_EQ(status.error_, r.error);
        EXPECT_EQ(status.failure_, r.failure);
        // levels counts the depth kept along first children. rows is the child count at the
        // deepest level walked, which stays under 20000 because the wide document was cut part
        // way.
        std::size_t levels = 0, rows = 0;
        for (auto n = root; !n->children_.empty(); n = n->children_[0]) {
            ++levels;
            rows = n->children_.size();
        }
        EXPECT_LE(levels, 256u);
        EXPECT_LT(rows, 20000u);
    }
    // The default allows the document the second limit refused.
    std::istringstream in(wide);
    xml_parse_status status;
    EXPECT_EQ(xml_parse_tree(in, status)->find_all("t/r").size(), 20000u);
    EXPECT_TRUE(status.ok_) << status.error_;
    EXPECT_EQ(status.failure_, xml_read_failure::none);
    // Even with no declaration in the document, the status reports version 1.0.
    EXPECT_EQ(status.version_, "1.0");
}

// Tearing a tree down must not need memory: a failed allocation inside the destructor would end the process.
// The tree mixes a deep chain, wide levels and a subtree that someone else still holds.
TEST(xml_tree, a_tree_is_torn_down_without_allocating) {
    auto root = std::make_shared<xml_node>("root");
    std::vector<std::weak_ptr<xml_node>> watched;
    xml_node_ptr kept;
    xml_node* parent = root.get();
    // Builds 2000 levels of three children, each with one leaf, going down through the middle
    // child. The three children at levels 250, 750, 1250 and 1750 are watched.
    for (int level = 0; level < 2000; ++level) {
        for (int i = 0; i < 3; ++i) {
            auto child = std::make_shared<xml_node>("n");
            child->children_.push_back(std::make_shared<xml_node>("leaf"));
            parent->children_.push_back(child);
            if (level % 500 == 250) watched.push_back(child);
        }
        // The third child of level 1000 is kept; the chain goes on through the second child.
        if (level == 1000) kept = parent->children_.back();  // off the chain followed below
        parent = parent->children_[1].get();
    }
    const std::size_t kept_children = kept->children_.size();
    {
        // The whole release of root must finish inside this scope, where failing_allocations is in
        // force.
        test_support::failing_allocations no_memory;
        root.reset();
    }
    for (const auto& w : watched)
        EXPECT_TRUE(w.expired());
    // kept is now the only owner, and its children outlived the teardown of its old parent.
    ASSERT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->children_.size(), kept_children) << "a subtree held elsewhere stays whole";
    EXPECT_EQ(kept->children_[0]->name_, "leaf");
}

}  // namespace
