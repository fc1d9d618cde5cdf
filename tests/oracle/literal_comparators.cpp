// Literal comparators (placeholder until written).
#include "oracle/literal_comparators.h"
