// Writing Scream Tracker 3 modules.
#pragma once
