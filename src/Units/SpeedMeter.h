#pragma once
// SpeedMeter: the bytes a transfer has received from the network and how fast they come. The
// rate is taken over the last few seconds, so it follows the network whatever the decoder does
// with the bytes, and stays steady when they come in bursts.

#include <cstdint>
#include <deque>
#include <optional>

class SpeedMeter {
public:
    // How far back the rate looks, in performance-counter ticks (nanoseconds): three seconds.
    static constexpr std::int64_t kWindow = std::int64_t{3} * 1000000000;

    // Measures afresh from `now` (performance-counter ticks): no bytes, no history.
    void start(std::int64_t now);
    // Forgets the history but keeps the amount: the rate is measured from `now` on, so that the
    // wait for an answer's first byte does not count as a slow network.
    void restart(std::int64_t now);
    // `bytes` more have arrived at `now`.
    void add(std::int64_t bytes, std::int64_t now);
    // The amount shown to the player, which an answer sent again corrects (its bytes came twice,
    // but the files they belong to count once); the rate keeps every byte that came.
    std::int64_t amount() const { return amount_; }
    void set_amount(std::int64_t bytes) { amount_ = bytes; }
    // Bytes per second over the last kWindow, or since the start when that is shorter; nothing
    // while no time has passed.
    std::optional<double> rate(std::int64_t now) const;

private:
    struct Sample {
        std::int64_t at;
        std::int64_t counted;  // bytes counted up to `at`
    };
    void prune(std::int64_t now);

    std::deque<Sample> history_;  // oldest first
    std::int64_t counted_ = 0;    // every byte added since the start
    std::int64_t amount_ = 0;
};
