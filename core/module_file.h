// The demo's music file, read from the data set for whichever music output plays it.
#pragma once

// Reads the module whole and keeps it for the output (KeepModuleImage); on any failure prints
// one line naming the file and the reason and returns false.
bool ReadModuleFile(const char *name);
