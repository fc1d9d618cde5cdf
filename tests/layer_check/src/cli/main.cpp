// Fixture of the layer check: the front end over every layer's logic, and one window.
#include "app/high.h"
#include "results/list.h"
#include "tools/tool.h"
#include "app/some_window.h"
