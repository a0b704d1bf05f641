// TestHooks.cpp: the switch of the counters the library keeps for its tests

#include "internal/TestHooks.h"

namespace ql::testhook {

bool Counting::s_bOn = false;

void StartCounting() { Counting::s_bOn = true; }
void StopCounting() { Counting::s_bOn = false; }

}  // namespace ql::testhook
