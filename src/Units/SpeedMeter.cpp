#include "Units/SpeedMeter.h"

#include "platform/core/Clock.h"

namespace {

// Arrivals closer together than this share one sample: a fast transfer brings thousands of
// chunks a second, and the window needs only a few points.
constexpr std::int64_t kSampleSpacing = SpeedMeter::kWindow / 30;

}  // namespace

void SpeedMeter::start(std::int64_t now)
{
    counted_ = 0;
    amount_ = 0;
    restart(now);
}

void SpeedMeter::restart(std::int64_t now)
{
    history_.clear();
    history_.push_back({now, counted_});
}

void SpeedMeter::add(std::int64_t bytes, std::int64_t now)
{
    counted_ += bytes;
    amount_ += bytes;
    // The first sample is where the measure starts: it never takes later bytes.
    if (history_.size() < 2 || now - history_.back().at >= kSampleSpacing)
        history_.push_back({now, counted_});
    else
        history_.back().counted = counted_;
    prune(now);
}

// Keeps one sample at or before the window's start, so that the rate spans the whole window.
void SpeedMeter::prune(std::int64_t now)
{
    while (history_.size() > 1 && history_[1].at <= now - kWindow)
        history_.pop_front();
}

std::optional<double> SpeedMeter::rate(std::int64_t now) const
{
    if (history_.empty())
        return std::nullopt;
    // The latest sample that is at least a window old, else the oldest: after a stall longer
    // than the window, that is the last arrival, and the rate is honestly 0.
    const Sample* base = &history_.front();
    for (const Sample& s : history_) {
        if (s.at > now - kWindow)
            break;
        base = &s;
    }
    const std::int64_t ticks = now - base->at;
    if (ticks <= 0)
        return std::nullopt;
    return static_cast<double>(counted_ - base->counted) * static_cast<double>(platform::PerformanceFrequency()) /
           static_cast<double>(ticks);
}
