#pragma once
// The keys of a long list read in a worker thread, on a read-only connection of its own to the
// database file, and handed over in batches; the window stays usable meanwhile. Stopping the read
// (or destroying the object) interrupts its statement and waits for the thread, so nothing it
// read reaches a list that has moved on.
#include "DeliveryModel.h"
#include "SqlCondition.h"
#include "common/NlError.h"
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Jorv_DataView {

class KeyStream {
public:
    // Rows handed over at once.
    static constexpr int BatchRows = 32768;

    // Starts reading query from the database file at path; batchReady is called in the worker
    // thread after each batch and at the end (it must only post a notice to the list's thread).
    KeyStream(const QString &path, const SqlCondition &query, std::function<void()> batchReady);
    ~KeyStream();
    KeyStream(const KeyStream &) = delete;
    KeyStream &operator=(const KeyStream &) = delete;

    // Interrupts the read and waits for the thread.
    void stop();
    // Waits until the read has ended.
    void wait();

    struct Taken {
        std::vector<DeliveryKeys> batches;   // in list order
        bool ended = false;                  // every batch has been taken
        std::optional<NlError> error;        // why the read ended early
    };
    // The batches read since the last call.
    Taken take();

private:
    void run(const QString &path, const SqlCondition &query);

    std::function<void()> m_batchReady;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<DeliveryKeys> m_batches;
    bool m_ended = false;
    std::optional<NlError> m_error;
    std::thread m_thread;
};

}  // namespace Jorv_DataView
