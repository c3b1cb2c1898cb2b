#include "headapp/RecordingThread.h"

#include "platform/sync.h"

namespace vantormodular {

void CRecordingState::RequestGoBack()
{
    m_goBackRequested = true;
    m_wakeEvent.Pulse();
}

bool ReduceRatio(long& count, long& steps)
{
    return count > 0 && steps > 0;
}

bool ReduceSyncRatio(long& count, long& steps)
{
    return ReduceRatio(count, steps);
}

CRecordingThread::CRecordingThread(CRecordingState& state, CRecordingHost& host, QObject* context)
    : m_state(state), m_host(host), m_context(context)
{
    m_sleep = [](uint32_t ms) { platform::SleepMs(ms); };
}

CRecordingThread::~CRecordingThread()
{
    m_thread.Join();
}

bool CRecordingThread::Start(CTrelixEnclosure* enclosure, CVantorConfig* config)
{
    if (m_thread.IsRunning())
        return false;
    m_thread.Join();
    m_enclosure = enclosure;
    m_config = config;
    return m_thread.Start([this] { Run(); });
}

bool CRecordingThread::StopAndWait(uint32_t timeoutMs)
{
    m_state.m_abort = true;
    m_state.m_paused = false;
    m_state.m_wakeEvent.Pulse();
    const uint64_t start = platform::TickCount();
    while (m_state.m_workerThreadId.load() != 0 && platform::TickCount() - start < timeoutMs)
        platform::SleepMs(10);
    if (m_state.m_workerThreadId.load() != 0)
        return false;
    m_thread.Join();
    return true;
}

bool CRecordingThread::MoveHorizontal(double, bool) { return true; }
bool CRecordingThread::MoveVertical(double) { return true; }
bool CRecordingThread::MoveDrive(int, double) { return true; }
bool CRecordingThread::MoveZoom(double) { return true; }

void CRecordingThread::Run() {}

}  // namespace vantormodular
