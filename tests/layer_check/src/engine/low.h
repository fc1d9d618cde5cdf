// Fixture of the layer check: an engine header that reaches up into the app layer in every
// spelling that finds the file, and into its own layer in the same spellings.
#pragma once
#include "app/high.h"
#include <app/high.h>
#include "../app/high.h"
#include "engine/../app/high.h"
#include "engine/other.h"
#include <engine/other.h>
#include "../engine/other.h"
#include "other.h"
#include <string>
