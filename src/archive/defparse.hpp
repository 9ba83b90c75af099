// DefParse: an event reader for definition files, a Shift-JIS XML subset.
// It reports a document to five callbacks in document order. Deviations
// from XML: names hold only 0-9 A-Z a-z _ : and double-byte characters; end
// tags are not matched to their start tags; a comment ends at its first
// ">"; an undefined entity becomes "?" and "&#..;" is looked up as a name;
// attributes may repeat; stray characters inside a tag are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The document's characters: a double-byte character as lead * 256 +
// trail, and 0 at the end (and on every call after it).
class CharSource {
public:
    virtual ~CharSource() = default;
    virtual int GetChar() = 0;
};

// A CharSource over text in memory; a NUL byte ends it, and so does a lead
// byte with the NUL (or the end) where its trail belongs.
class TextCharSource : public CharSource {
public:
    explicit TextCharSource(std::string_view text) : text_(text) {}
    int GetChar() override;

private:
    std::string_view text_;
    size_t pos_ = 0;
};

using DefAttribute = std::pair<std::string, std::string>;
using DefAttributes = std::vector<DefAttribute>;

class DefParse;

// Each callback returns false to stop the parse; a null one is skipped.
struct DefCallbacks {
    bool (*startDocument)(DefParse* parser, void* user);
    bool (*text)(DefParse* parser, void* user, const std::string& text);
    bool (*startElement)(DefParse* parser, void* user, const std::string& name, const DefAttributes& attributes);
    // The name as written in the end tag.
    bool (*endElement)(DefParse* parser, void* user, const std::string& name);
    // A comment or processing instruction, raw from "<" to ">".
    bool (*comment)(DefParse* parser, void* user, const std::string& raw);
};

enum DefParseResult : int {
    DefParseOk = 0,
    DefParseStopped = 1, // a callback returned false
    DefParseSyntaxError = 2,
};

// Flags of DefParse::Parse.
constexpr uint32_t DefParseTrim = 1;

// No entity value, text or attribute value may pass this; the entity
// references of one document may not expand to more than it either.
constexpr size_t kDefTextLimit = 1u << 20;

class DefParse {
public:
    DefParse() = default;

    // Reads one document: DefParseResult. Entities persist between calls.
    int Parse(CharSource* source, const DefCallbacks* callbacks, void* user, uint32_t flags);

    // The first entity of that name, "?" when none.
    std::string LookupEntity(std::string_view name) const;
    // Adds the pair unless the name exists (the first definition wins).
    bool DefineEntity(std::string_view name, std::string_view value);
    int Line() const { return line_; }
    // The line where the current tag started.
    int TokenLine() const { return tokenLine_; }

private:
    // The push-back slot, over the CR-LF reader.
    int GetChar();
    // CR LF becomes one LF; a lone CR stays CR. Counts line ends.
    int ReadFolded();
    void PushBack(int c);
    void SkipBlanks();
    std::string ReadName();
    // Reads up to the quote (or a tab, line end or the end); false on an
    // error (an unterminated reference, or the text limit).
    bool ReadQuoted(int quote, std::string& out);
    // Skips blanks, then a quoted value; false without a quote or on an error.
    bool ReadValue(std::string& out);
    // After "&": the name up to ";", replaced by its value.
    bool ReadReference(std::string& out);
    bool Append(std::string& out, std::string_view more) const;

    int ParseContent(const DefCallbacks* cb, void* user, uint32_t flags);
    int ParseTag(const DefCallbacks* cb, void* user, bool& elementSeen, int& open);
    int ParseStartTag(const DefCallbacks* cb, void* user, int& open);
    // A comment or processing instruction, reported raw.
    int ParseRaw(std::string raw, const DefCallbacks* cb, void* user, int& open);
    int ParseCdata(const DefCallbacks* cb, void* user, int& open);
    int ParseSubset(int& open);
    // Appends characters up to and including the first ">"; false at the end.
    bool ReadRawUpTo(std::string& raw);

    CharSource* source_ = nullptr;
    int pending_ = -1;    // the CR-LF reader's look-ahead, -1 when none
    int pushedBack_ = 0;  // 0 when none
    int line_ = 1;
    int tokenLine_ = 1;
    uint64_t expanded_ = 0;
    std::vector<std::pair<std::string, std::string>> entities_;
};

// Removes tab, LF and space at both ends (CR stays); a trail byte is never
// taken for a blank.
std::string TrimBlanks(std::string_view text);
