#include "page/pagehost.h"

namespace {
CPageHost* g_host = nullptr;
}

CPageHost* GetPageHost() { return g_host; }
void SetPageHost(CPageHost* host) { g_host = host; }
