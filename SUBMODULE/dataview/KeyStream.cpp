/*
 * A worker thread reads keys batch by batch into a shared list, which take empties from the other
 * side. The mutex guards the list, the end mark and the error; the atomic stop flag needs no lock.
 */
#include "KeyStream.h"
#include "ConditionFunctions.h"
#include "common/ErrorHandling.h"
#include "platform/database/Dao.h"

namespace Jorv_DataView {

KeyStream::KeyStream(const QString &path, const SqlCondition &query, std::function<void()> batchReady)
    : m_batchReady(std::move(batchReady))
{
    // Path and query are captured by copy, since the thread may outlive the caller's own.
    m_thread = std::thread([this, path, query] { run(path, query); });
}

KeyStream::~KeyStream()
{
    stop();
}

void KeyStream::stop()
{
    m_stop = true;
    wait();
}

void KeyStream::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

KeyStream::Taken KeyStream::take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Taken t;
    t.batches.swap(m_batches);
    t.ended = m_ended;
    t.error = m_error;
    return t;
}

void KeyStream::run(const QString &path, const SqlCondition &query)
{
    std::optional<NlError> error;
    try {
        dao::DatabasePtr db = dao::Database::open(path, true);
        db->setProgressHandler([this] { return m_stop.load(); });
        dao::RecordsetPtr rs = openListStatement(*db, query);
        while (!m_stop && !rs->eof()) {
            DeliveryKeys batch;
            readKeys(*rs, batch, BatchRows);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_batches.push_back(std::move(batch));
            }
            // Called with the mutex released, so the callback cannot deadlock against take.
            m_batchReady();
        }
    } catch (const std::exception &e) {
        error = toNlError(e, QStringLiteral("viewDelivery"));
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        // An error after a stop is dropped, as the interruption itself may have raised it.
        if (!m_stop)
            m_error = error;
    }
    m_batchReady();
}

}  // namespace Jorv_DataView
