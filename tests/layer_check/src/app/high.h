// Fixture of the layer check: app logic over the layers below it, and one window of its own,
// named with its folder and without.
#pragma once
#include "engine/other.h"
#include "results/list.h"
#include "app/some_window.h"
#include "some_window.h"
