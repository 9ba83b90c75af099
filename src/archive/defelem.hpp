// The element tree of a definition file, built from DefParse's events.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/defparse.hpp"

enum DefElemKind : int {
    DefElemElement = 0,
    DefElemText = 1,
};

class DEFELEM {
public:
    DEFELEM(std::string_view name, const DefAttributes& attributes);
    explicit DEFELEM(std::string_view text);
    // Frees the subtree without one level of recursion per level of nesting.
    ~DEFELEM();
    DEFELEM(const DEFELEM&) = delete;
    DEFELEM& operator=(const DEFELEM&) = delete;

    int GetKind() const { return kind_; }
    const std::string& GetName() const { return name_; }
    const DefAttributes& GetAttributes() const { return attributes_; }
    const std::vector<std::unique_ptr<DEFELEM>>& GetChildren() const { return children_; }
    void AppendChild(std::unique_ptr<DEFELEM> child) { children_.push_back(std::move(child)); }

    // Look-ups compare names byte for byte (case-sensitive).
    const DEFELEM* FindChild(std::string_view name) const;
    const DefAttribute* FindAttribute(std::string_view name) const;
    std::vector<const DEFELEM*> FindChildren(std::string_view name) const;
    // The texts of the text children, joined in document order.
    std::string GetText() const;

private:
    int kind_;
    std::string name_;
    DefAttributes attributes_;
    std::vector<std::unique_ptr<DEFELEM>> children_;
    std::string text_;
};

// The attribute's value, or fallback when elem is null or lacks it.
std::string AttributeOr(const DEFELEM* elem, std::string_view name, std::string_view fallback);

// The user data of the tree callbacks. The root is the last top-level
// element; a root that a later one replaces is freed. What was built stays
// whatever the parse's result, until TakeRoot or the builder's end.
class DefTreeBuilder {
public:
    std::unique_ptr<DEFELEM> TakeRoot();
    const DEFELEM* Root() const { return root_.get(); }

    // OnDefIgnore, OnDefText, OnDefStartElement, OnDefEndElement, OnDefIgnore.
    static const DefCallbacks kCallbacks;

private:
    friend bool OnDefStartElement(DefParse*, void*, const std::string&, const DefAttributes&);
    friend bool OnDefText(DefParse*, void*, const std::string&);
    friend bool OnDefEndElement(DefParse*, void*, const std::string&);

    std::vector<DEFELEM*> stack_;
    std::unique_ptr<DEFELEM> root_;
};

bool OnDefIgnore(DefParse* parser, void* builder);
bool OnDefIgnoreText(DefParse* parser, void* builder, const std::string& raw);
bool OnDefText(DefParse* parser, void* builder, const std::string& text);
bool OnDefStartElement(DefParse* parser, void* builder, const std::string& name, const DefAttributes& attributes);
bool OnDefEndElement(DefParse* parser, void* builder, const std::string& name);

// Parses text (trimmed, as the game reads "config.xml") into a tree: the
// parse result goes to *result, the root (maybe null) is returned.
std::unique_ptr<DEFELEM> ParseDefTree(std::string_view text, uint32_t flags, int* result);
