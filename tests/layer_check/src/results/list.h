// Fixture of the layer check: results logic.
#pragma once
#include "engine/other.h"
