/*
 * Turns the parser's events into a tree and answers look-ups on it. The builder's stack_ holds
 * plain pointers to the elements still open, while ownership lies with root_ and each parent's
 * children. A start event appends to the top of the stack and pushes, a text event appends, and an
 * end event pops. ParseDefTree ties source, parser and builder together for one parse.
 */
#include "archive/defelem.hpp"

DEFELEM::DEFELEM(std::string_view name, const DefAttributes& attributes)
    : kind_(DefElemElement), name_(name), attributes_(attributes) {}

DEFELEM::DEFELEM(std::string_view text) : kind_(DefElemText), text_(text) {}

DEFELEM::~DEFELEM() {
    // Children are moved onto one list and freed from there, so a node being
    // destroyed never has children of its own.
    std::vector<std::unique_ptr<DEFELEM>> pending = std::move(children_);
    while (!pending.empty()) {
        std::unique_ptr<DEFELEM> node = std::move(pending.back());
        pending.pop_back();
        // The children leave node before it is destroyed at the end of this turn, so a chain 1000
        // deep takes 1000 turns, not 1000 nested calls.
        for (auto& child : node->children_)
            pending.push_back(std::move(child));
        // The moved-from pointers are null. Left in place, they would enter the list of node's own
        // destructor and be dereferenced there.
        node->children_.clear();
    }
}

// Looks at direct children only and returns the first match; the pointer lives as long as the
// tree.
const DEFELEM* DEFELEM::FindChild(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->kind_ == DefElemElement && child->name_ == name)
            return child.get();
    }
    return nullptr;
}

// The parser keeps repeated attributes, so the first one written wins.
const DefAttribute* DEFELEM::FindAttribute(std::string_view name) const {
    for (const auto& attribute : attributes_) {
        if (attribute.first == name)
            return &attribute;
    }
    return nullptr;
}

std::vector<const DEFELEM*> DEFELEM::FindChildren(std::string_view name) const {
    std::vector<const DEFELEM*> found;
    for (const auto& child : children_) {
        if (child->kind_ == DefElemElement && child->name_ == name)
            found.push_back(child.get());
    }
    return found;
}

// Text inside child elements is left out: <a>x<b>y</b>z</a> gives "xz" for a.
std::string DEFELEM::GetText() const {
    std::string text;
    for (const auto& child : children_) {
        if (child->kind_ == DefElemText)
            text += child->text_;
    }
    return text;
}

// An attribute that is present but empty gives "", not fallback.
std::string AttributeOr(const DEFELEM* elem, std::string_view name, std::string_view fallback) {
    const DefAttribute* attribute = elem ? elem->FindAttribute(name) : nullptr;
    return std::string(attribute ? std::string_view(attribute->second) : fallback);
}

std::unique_ptr<DEFELEM> DefTreeBuilder::TakeRoot() {
    // The stack points into the tree being handed over, so it must not outlive the builder's
    // ownership.
    stack_.clear();
    return std::move(root_);
}

bool OnDefIgnore(DefParse*, void*) { return true; }

bool OnDefIgnoreText(DefParse*, void*, const std::string&) { return true; }

bool OnDefText(DefParse*, void* user, const std::string& text) {
    auto* builder = static_cast<DefTreeBuilder*>(user);
    // Text outside any element has no parent and is dropped.
    if (!builder->stack_.empty())
        builder->stack_.back()->AppendChild(std::make_unique<DEFELEM>(text));
    return true;
}

bool OnDefStartElement(DefParse*, void* user, const std::string& name, const DefAttributes& attributes) {
    auto* builder = static_cast<DefTreeBuilder*>(user);
    auto elem = std::make_unique<DEFELEM>(name, attributes);
    // Taken before the move, which leaves elem null.
    DEFELEM* raw = elem.get();
    if (builder->stack_.empty())
        builder->root_ = std::move(elem);
    else
        builder->stack_.back()->AppendChild(std::move(elem));
    builder->stack_.push_back(raw);
    return true;
}

// Pops the innermost open element without looking at the name; a surplus end tag meets an empty
// stack and does nothing.
bool OnDefEndElement(DefParse*, void* user, const std::string&) {
    auto* builder = static_cast<DefTreeBuilder*>(user);
    if (!builder->stack_.empty())
        builder->stack_.pop_back();
    return true;
}

// Filled by position, so the order must follow the fields of DefCallbacks.
const DefCallbacks DefTreeBuilder::kCallbacks = {OnDefIgnore, OnDefText, OnDefStartElement, OnDefEndElement,
                                                 OnDefIgnoreText};

std::unique_ptr<DEFELEM> ParseDefTree(std::string_view text, uint32_t flags, int* result) {
    DefParse parser;
    TextCharSource source(text);
    DefTreeBuilder builder;
    int r = parser.Parse(&source, &DefTreeBuilder::kCallbacks, &builder, flags);
    if (result)
        *result = r;
    return builder.TakeRoot();
}
