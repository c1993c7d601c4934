#include "engine/ProgressSink.h"

std::atomic<CProgressSink*> g_burnDlg{nullptr};
