// The name the running program was started under, without its folder or ".exe": demo_render in
// the build tree, vantrel-render once installed. Usage texts and messages say this name.
#pragma once

extern const char *ProgramName;

// Takes the name from argv[0]; keeps `fallback` when argv[0] is missing or ends in a separator.
void SetProgramName(const char *argv0, const char *fallback);
