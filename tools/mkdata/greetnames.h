// The groups greeted in the end sequence: one logo each, "GFX\GREET\<file>.gif", the
// files in alphabetical order as the demo lists them after the heading "gre.gif".
#pragma once

struct GreetingGroup {
    const char *file;  // three lower-case letters
    const char *name;
};

constexpr int GreetingGroupCount = 19;
extern const GreetingGroup GreetingGroups[GreetingGroupCount];
