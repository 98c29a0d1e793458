#include "tools/mkdata/greetnames.h"

// Invented names, each a group of the demo's own fiction.
const GreetingGroup GreetingGroups[GreetingGroupCount] = {
    {"amb", "Ambrelune"},  {"bra", "Brassfinch"}, {"cor", "Coralnoise"},  {"dun", "Dunemark"},
    {"esk", "Eskerfold"},  {"fje", "Fjellglow"},  {"gli", "Glimmerhaus"}, {"hex", "Hexaquill"},
    {"ivo", "Ivorytide"},  {"jad", "Jadecrown"},  {"kel", "Kelpwire"},    {"lum", "Lumenvault"},
    {"mir", "Mirthwerk"},  {"nig", "Nightorchard"}, {"obs", "Obsidrift"}, {"pix", "Pixelfjord"},
    {"qua", "Quartzkin"},  {"rus", "Rustbloom"},  {"sol", "Solvane"},
};
