// The one version every program of the project prints for --version.
#pragma once

#define VANTREL_VERSION "0.1.0"
