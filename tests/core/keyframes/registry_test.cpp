// No state of the engine is forgotten by the keyframes: every writable variable in the engine's
// objects (its data and zeroed sections, as the object files' symbol tables list them) is kept,
// left out with a reason, or fails here by name. A scene that adds a static and does not
// register it breaks this test, not a seek months later.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "core/state.h"
#include "tests/support/child_run.h"

namespace {

// "file.cpp:name" for every writable variable defined in the library's objects.
std::set<std::string> WritableVariables(const std::string &library)
{
    int status = 0;
    std::string table = RunCommand("objdump -t -C '" + library + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << "objdump on " << library;
    std::set<std::string> names;
    std::istringstream lines(table);
    std::string line, object;
    while (std::getline(lines, line)) {
        // "state.cpp.o:     file format elf64-x86-64" names the object the symbols below are of.
        size_t format = line.find(".o:     file format");
        if (format != std::string::npos) {
            object = line.substr(0, format);
            continue;
        }
        // "0000000000000000 l     O .bss\t0000000000000004 NoiseS0"
        size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 26 || line[23] != 'O')
            continue;
        std::string section = line.substr(25, tab - 25);
        bool writable = (section.rfind(".bss", 0) == 0 || section.rfind(".data", 0) == 0 ||
                         section.rfind(".tbss", 0) == 0 || section.rfind(".tdata", 0) == 0) &&
                        section.rfind(".data.rel.ro", 0) != 0;
        if (!writable)
            continue;
        size_t space = line.find(' ', tab + 1);
        std::string name = space == std::string::npos ? "" : line.substr(space + 1);
        // The registry's own items, the compiler's and the library's.
        if (name.empty() || name.rfind("KeptItem", 0) == 0 || name.rfind("std::", 0) == 0 ||
            name.rfind("__", 0) == 0 || name[0] == '.')
            continue;
        names.insert(object + ":" + name);
    }
    return names;
}

TEST(StateRegistry, EveryWritableVariableOfTheEngineIsKeptOrLeftWithAReason)
{
    std::set<std::string> registered;
    for (const StateItem *item : StateItems()) {
        char name[200];
        StateItemName(item, name, sizeof name);
        registered.insert(name);
    }
    std::string missing;
    int seen = 0;
    for (const char *library : {"libvantrel_engine.a", "libvantrel_base.a"}) {
        for (const std::string &variable : WritableVariables(BuildDirectory() + "/" + library)) {
            seen++;
            if (!registered.count(variable))
                missing += "  " + variable + "\n";
        }
    }
    EXPECT_GT(seen, 100) << "the symbol tables were read";
    EXPECT_TRUE(missing.empty()) << "not registered (KEEP_STATE, KEEP_POINTER, KEEP_CALLBACK or "
                                    "LEAVE_STATE beside the variable):\n"
                                 << missing;
}

// The names a snapshot goes by are unique, and the layout's signature covers them.
TEST(StateRegistry, NamesAreUnique)
{
    std::set<std::string> names;
    for (const StateItem *item : StateItems()) {
        if (item->kind == StateRedrawn)
            continue;  // names the variable it redraws, registered where that is
        char name[200];
        StateItemName(item, name, sizeof name);
        EXPECT_TRUE(names.insert(name).second) << name << " registered twice";
    }
}

}  // namespace
