// Fixture of the layer check: an engine header that reaches up into the app layer.
#pragma once
#include "app/high.h"
#include "engine/other.h"
