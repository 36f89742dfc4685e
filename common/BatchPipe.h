// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

/// Hands batches from one producing thread to one consuming thread, in order, with at most
/// `capacity` batches alive at once. The producer takes a batch's room (a batch the consumer gave
/// back, or a new one while fewer than `capacity` exist), fills it and sends it; the consumer
/// receives it, uses it and gives it back. So memory holds at most `capacity` batches whatever
/// either side's pace, and a batch's room (a vector's capacity, its strings' buffers) serves batch
/// after batch instead of being allocated again.
///
/// Either side may end the hand-over. The producer closes it after its last batch: the consumer
/// still receives every batch sent before. The consumer quits it when it takes no more: a producer
/// waiting for room stops waiting at once, and what was sent and not received is dropped.
///
/// A Send never waits (the batches alive are bounded, not the queue), so the producer waits only in
/// TakeRoom, and only while the consumer holds or has yet to receive every batch: it cannot wait on
/// a consumer that waits on it.
template <class Batch> class BatchPipe
{
public:
    explicit BatchPipe(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}
    BatchPipe(const BatchPipe&) = delete;
    BatchPipe& operator=(const BatchPipe&) = delete;

    /// Producer: room for the next batch, either one given back as the consumer left it (the
    /// producer empties it), or a new Batch while fewer than `capacity` exist. Waits while every
    /// batch is sent or held by the consumer; nothing once the consumer has quit.
    std::optional<Batch> TakeRoom()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_quit || !m_spare.empty() || m_made < m_capacity; });
        if (m_quit) {
            return std::nullopt;
        }
        if (!m_spare.empty()) {
            Batch room = std::move(m_spare.back());
            m_spare.pop_back();
            return room;
        }
        ++m_made;
        return Batch{};
    }

    /// Producer: hands a filled batch over. False, dropping it, once the consumer has quit.
    bool Send(Batch batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit) {
                return false;
            }
            m_sent.push_back(std::move(batch));
        }
        m_changed.notify_all();
        return true;
    }

    /// Producer: no batch follows.
    void Close()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
    }

    /// Consumer: the next batch in the order sent, waiting while none is there. Nothing once the
    /// producer has closed and every batch it sent has been received, or once the consumer quit.
    std::optional<Batch> Receive()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_quit || m_closed || !m_sent.empty(); });
        if (m_quit || m_sent.empty()) {
            return std::nullopt;
        }
        Batch batch = std::move(m_sent.front());
        m_sent.pop_front();
        return batch;
    }

    /// Consumer: gives a received batch's room back to the producer.
    void GiveBack(Batch batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit) {
                return;
            }
            m_spare.push_back(std::move(batch));
        }
        m_changed.notify_all();
    }

    /// Consumer: takes no more batches. The producer's TakeRoom and Send fail from now on.
    void Quit()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
            m_sent.clear();
            m_spare.clear();
        }
        m_changed.notify_all();
    }

private:
    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    std::deque<Batch> m_sent;
    std::vector<Batch> m_spare;
    std::size_t m_made = 0;
    bool m_closed = false;
    bool m_quit = false;
};

} // namespace corvane
