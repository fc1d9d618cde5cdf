// Fixture of the layer check: results logic, over the engine by a relative path.
#pragma once
#include "../engine/other.h"
