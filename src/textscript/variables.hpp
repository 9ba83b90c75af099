// Process-wide number variables keyed by NameHash of the upper-cased name,
// and the page-start snapshot that save files store. Names compare with
// ASCII letters folded and keep the spelling of their first creation.
//
// A table is an ordered multimap: walking it visits ascending hashes and,
// for equal hashes, insertion order. Save files write the snapshot in this
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace TextScript {

enum VariableType : int {
    NumberVariable = 0,
    StringVariable = 1,
};

// Records come from VariablePool.
struct Variable {
    int type = NumberVariable;
    uint32_t hash = 0;
    std::string name;
    int value = 0;    // a number's value
    std::string text; // a string's value

    static void* operator new(size_t n);
    static void operator delete(void* p);
};

class VariableTable {
public:
    VariableTable() = default;
    ~VariableTable();
    VariableTable(const VariableTable&) = delete;
    VariableTable& operator=(const VariableTable&) = delete;

    std::multimap<uint32_t, Variable*> entries; // owns the records
};

// h := rotl(h, 1) + c * 0x12345678 over the bytes, modulo 2^32.
uint32_t NameHash(std::string_view text);

// The first entry with this hash, type and folded name, or null.
Variable* FindVariable(int type, std::string_view name);
// Sets or creates a number variable. The empty name is refused (null): it
// would end the variable list of a save file.
Variable* SetVariable(std::string_view name, int value);
// Creates name with value unless it exists, is empty or starts with a digit.
int DeclareVariable(std::string_view name, int value);
// Digits: their decimal value; else the variable's value, or def.
int ValueOf(std::string_view text, int def);
// value * 10 + (c - '0') for every byte, wrapping modulo 2^32.
int ParseDecimal(std::string_view text);

void ClearVariables(VariableTable& table);
void ClearSnapshot();
// Replaces the snapshot by a copy of the variable table, in walk order.
void SnapshotVariables();

// Read-only walk in table order (save writer, debug window).
void ForEachVariable(const VariableTable& table, const std::function<void(const Variable&)>& fn);

} // namespace TextScript
