// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchPipe.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

using corvane::BatchPipe;
using Batch = std::vector<int>;
using namespace std::chrono_literals;

/// Long enough for a thread that does not wait to have returned; a wait that should end is given
/// far longer, so a slow machine fails nothing that works.
constexpr auto kStillWaiting = 100ms;
constexpr auto kEnds = 30s;

TEST(BatchPipeTest, EveryBatchArrivesInOrderAndOnlyCapacityBatchesAreEverMade)
{
    constexpr std::size_t kCapacity = 3;
    constexpr int kBatches = 200;
    BatchPipe<Batch> pipe(kCapacity);
    std::set<const int*> buffers; // the producer's, each batch's storage as it fills it
    std::thread producer([&] {
        for (int i = 0; i < kBatches; ++i) {
            std::optional<Batch> room = pipe.TakeRoom();
            ASSERT_TRUE(room.has_value());
            room->clear();
            room->reserve(64);
            for (int k = 0; k < 64; ++k) {
                room->push_back(i * 64 + k);
            }
            buffers.insert(room->data());
            ASSERT_TRUE(pipe.Send(std::move(*room)));
        }
        pipe.Close();
    });
    int next = 0;
    while (std::optional<Batch> batch = pipe.Receive()) {
        ASSERT_EQ(batch->size(), 64u);
        for (const int value : *batch) {
            ASSERT_EQ(value, next++);
        }
        if (next % 7 == 0) {
            std::this_thread::yield(); // let the producer run ahead now and then
        }
        pipe.GiveBack(std::move(*batch));
    }
    producer.join();
    EXPECT_EQ(next, kBatches * 64);
    // The room given back is reused: no more buffers than batches alive at once.
    EXPECT_LE(buffers.size(), kCapacity);
    // Closed and drained, the pipe stays ended.
    EXPECT_FALSE(pipe.Receive().has_value());
}

TEST(BatchPipeTest, AProducerAtCapacityWaitsUntilRoomComesBack)
{
    BatchPipe<Batch> pipe(2);
    for (int i = 0; i < 2; ++i) {
        std::optional<Batch> room = pipe.TakeRoom();
        ASSERT_TRUE(room.has_value());
        room->assign(1000, i);
        ASSERT_TRUE(pipe.Send(std::move(*room)));
    }
    // Both batches are out, sent or received: a third waits, however long the consumer takes.
    auto third = std::async(std::launch::async, [&] { return pipe.TakeRoom(); });
    EXPECT_EQ(third.wait_for(kStillWaiting), std::future_status::timeout);
    std::optional<Batch> first = pipe.Receive();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(third.wait_for(kStillWaiting), std::future_status::timeout);

    // Given back, the batch is the room the producer gets, with its storage as it was.
    const int* storage = first->data();
    pipe.GiveBack(std::move(*first));
    ASSERT_EQ(third.wait_for(kEnds), std::future_status::ready);
    const std::optional<Batch> room = third.get();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->data(), storage);
    EXPECT_GE(room->capacity(), 1000u);
}

TEST(BatchPipeTest, ClosingEndsAWaitingConsumerOnlyAfterTheBatchesSent)
{
    BatchPipe<Batch> pipe(4);
    auto received = std::async(std::launch::async, [&] {
        std::vector<int> values;
        while (std::optional<Batch> batch = pipe.Receive()) {
            values.insert(values.end(), batch->begin(), batch->end());
        }
        return values;
    });
    // The consumer waits on an empty pipe until it is closed.
    EXPECT_EQ(received.wait_for(kStillWaiting), std::future_status::timeout);
    for (int i = 0; i < 3; ++i) {
        std::optional<Batch> room = pipe.TakeRoom();
        ASSERT_TRUE(room.has_value());
        room->push_back(i);
        ASSERT_TRUE(pipe.Send(std::move(*room)));
    }
    pipe.Close();
    ASSERT_EQ(received.wait_for(kEnds), std::future_status::ready);
    EXPECT_EQ(received.get(), (std::vector<int>{0, 1, 2}));
}

TEST(BatchPipeTest, QuittingReleasesAWaitingProducerAndRefusesWhatFollows)
{
    BatchPipe<Batch> pipe(1);
    std::optional<Batch> room = pipe.TakeRoom();
    ASSERT_TRUE(room.has_value());
    ASSERT_TRUE(pipe.Send(std::move(*room)));
    auto waiting = std::async(std::launch::async, [&] { return pipe.TakeRoom(); });
    EXPECT_EQ(waiting.wait_for(kStillWaiting), std::future_status::timeout);

    pipe.Quit();
    ASSERT_EQ(waiting.wait_for(kEnds), std::future_status::ready);
    EXPECT_FALSE(waiting.get().has_value());
    // Nothing more goes through: the batch sent before is dropped, new ones are refused.
    EXPECT_FALSE(pipe.Send(Batch{1}));
    EXPECT_FALSE(pipe.TakeRoom().has_value());
    EXPECT_FALSE(pipe.Receive().has_value());
}

} // namespace
