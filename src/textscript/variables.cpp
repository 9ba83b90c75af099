/*
 * Stores script variables in hash-keyed tables and copies them into a snapshot. Names are folded
 * before hashing and compared folded again among equal hashes, so spellings that differ only in
 * ASCII case reach the same record. The tables hold raw pointers to records allocated from the
 * engine's pool, and ClearVariables is what frees them. SnapshotVariables makes deep copies, so
 * later changes to the live table leave the snapshot as it was.
 */
#include "textscript/variables.hpp"

#include <memory>

#include "platform/text.hpp"
#include "textscript/engine_state.hpp"

namespace TextScript {

static_assert(alignof(Variable) <= 8, "pool payloads are 8-aligned");

void* Variable::operator new(size_t n) { return Engine().variablePool.Alloc(n); }
void Variable::operator delete(void* p) { Engine().variablePool.Free(p); }

// Freeing the records calls into Engine()'s pool, so the pool must outlive the table.
VariableTable::~VariableTable() { ClearVariables(*this); }

uint32_t NameHash(std::string_view text) {
    uint32_t h = 0;
    for (char ch : text) {
        // Without the unsigned cast, bytes from 0x80 up could sign-extend and change the hash. "A"
        // gives 65 * 0x12345678 = 0x9F49F478 modulo 2^32; the rotation makes the order of the
        // bytes count.
        uint32_t c = static_cast<unsigned char>(ch);
        h = ((h << 1) | (h >> 31)) + c * 0x12345678u;
    }
    return h;
}

namespace {

bool StartsWithDigit(std::string_view text) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

uint32_t HashOf(std::string_view name) { return NameHash(plat::FoldAsciiCp932(name)); }

// Lookups hash the name once and compare names only among equal hashes.
Variable* FindHashed(uint32_t hash, int type, std::string_view name) {
    auto range = Engine().variables.entries.equal_range(hash);
    // The type is part of the match, so a string variable of the same name is passed over.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->type == type && plat::CompareFoldCp932(it->second->name, name) == 0)
            return it->second;
    return nullptr;
}

Variable* InsertNumber(uint32_t hash, std::string_view name, int value) {
    // The unique_ptr frees the record if the insertion throws; ownership passes to the table only
    // at release.
    auto v = std::make_unique<Variable>();
    v->type = NumberVariable;
    v->hash = hash;
    v->value = value;
    v->name = name;
    // Without a hint, an equal hash goes after the present ones.
    Engine().variables.entries.insert({hash, v.get()});
    return v.release();
}

} // namespace

Variable* FindVariable(int type, std::string_view name) { return FindHashed(HashOf(name), type, name); }

Variable* SetVariable(std::string_view name, int value) {
    if (name.empty())
        return nullptr;
    uint32_t hash = HashOf(name);
    if (Variable* v = FindHashed(hash, NumberVariable, name)) {
        v->value = value;
        return v;
    }
    return InsertNumber(hash, name, value);
}

int DeclareVariable(std::string_view name, int value) {
    // ValueOf reads such names as numbers, so a variable stored under one could not be read
    // through it.
    if (name.empty() || StartsWithDigit(name))
        return 0;
    uint32_t hash = HashOf(name);
    if (!FindHashed(hash, NumberVariable, name))
        InsertNumber(hash, name, value);
    return 0;
}

int ParseDecimal(std::string_view text) {
    uint32_t value = 0;
    // No byte ends the loop: "12" gives 12, but "12a" gives 12 * 10 + 49 = 169. Empty text gives
    // 0.
    for (char c : text)
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(static_cast<unsigned char>(c)) - '0');
    return static_cast<int>(value);
}

int ValueOf(std::string_view text, int def) {
    // Only the first character decides, so "-5" is looked up as a variable name.
    if (StartsWithDigit(text))
        return ParseDecimal(text);
    if (Variable* v = FindVariable(NumberVariable, text))
        return v->value;
    return def;
}

void ClearVariables(VariableTable& table) {
    // The pointers dangle until the clear below, which touches only the integer keys and the
    // pointers themselves.
    for (auto& entry : table.entries)
        delete entry.second;
    table.entries.clear();
}

void ClearSnapshot() { ClearVariables(Engine().snapshot); }

void SnapshotVariables() {
    ClearSnapshot();
    VariableTable& snapshot = Engine().snapshot;
    for (const auto& entry : Engine().variables.entries) {
        const Variable& from = *entry.second;
        auto copy = std::make_unique<Variable>();
        copy->hash = from.hash;
        copy->name = from.name;
        if (from.type == StringVariable) {
            copy->type = StringVariable;
            copy->text = from.text;
        } else {
            copy->type = NumberVariable;
            // A type that is neither string nor number is stored as the number 0.
            copy->value = from.type == NumberVariable ? from.value : 0;
        }
        // Inserting in walk order keeps entries with equal hashes in the same sequence as in the
        // live table.
        snapshot.entries.insert({copy->hash, copy.get()});
        copy.release();
    }
}

void ForEachVariable(const VariableTable& table, const std::function<void(const Variable&)>& fn) {
    // fn must not cause the entry it is given to be erased, as that would invalidate the loop's
    // iterator.
    for (const auto& entry : table.entries)
        fn(*entry.second);
}

} // namespace TextScript
