// Fixture of the layer check: tools logic.
#pragma once
#include "app/high.h"
