/*
 * Keeps one process-wide recorder in an atomic pointer; note() calls it when one is installed and
 * otherwise does nothing.
 */
#include "base/FileAccessProbe.h"

#include <atomic>

namespace {

std::atomic<FileAccessProbe::Recorder> g_recorder{nullptr};

} // namespace

void FileAccessProbe::install(Recorder recorder)
{
    g_recorder = recorder;
}

void FileAccessProbe::note(const char* what)
{
    if (const Recorder recorder = g_recorder.load(std::memory_order_relaxed))
        recorder(what);
}
