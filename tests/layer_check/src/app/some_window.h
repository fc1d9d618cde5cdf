// Fixture of the layer check: a window of the app layer, over the platform and a tools window.
#pragma once
#include "platform/prompts.h"
#include "app/high.h"
#include "tools/tool_window.h"
