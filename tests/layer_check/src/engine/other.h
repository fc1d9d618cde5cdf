// Fixture of the layer check: a header every layer may include.
#pragma once
