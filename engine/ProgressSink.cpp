/*
 * Hands out one shared, stateless sink, so code holding its reference reaches whatever dialog is
 * published when it reports.
 */
#include "engine/ProgressSink.h"

std::atomic<CProgressSink*> g_burnDlg{nullptr};

namespace {
class CPublishedSink : public CProgressSink {
public:
    void Report(const std::string& text, int percent, int mode, int colour) override
    {
        ReportProgress(text, percent, mode, colour);
    }
};
} // namespace

CProgressSink& PublishedSink()
{
    static CPublishedSink sink;
    return sink;
}
