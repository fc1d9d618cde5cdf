// Placeholder until the Qt prompts are written.
#include "platform/prompts.h"
