// What every part of the generator shares: the box, the tuning of the network,
// the seeded random streams and the thread loops. Every random choice is a
// Rng of (seed, salt, element), so no part depends on the order or the thread
// another part runs in.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "dimacs/WorkPool.h"

namespace genroads {

struct Box {
  long long x0, x1, y0, y1; // microdegrees, x = longitude, y = latitude
};

// Shares of the nodes.
constexpr double HIGHWAY_SHARE = 0.03;
constexpr double RURAL_SHARE = 0.13;
constexpr double FARM_SHARE = 0.04;
// Share of the box that is empty.
constexpr double EMPTY_SHARE = 0.22;
// Settlement sizes: Pareto tail exponent, smallest size, largest share of the nodes.
constexpr double SIZE_TAIL = 0.95;
constexpr double SMALLEST_TOWN = 12;
constexpr double LARGEST_CITY = 0.12;
// How strongly towns and farms keep to the appealing parts of the land.
constexpr double TOWN_TASTE = 4;
constexpr double FARM_TASTE = 2;
// Chance that a town lies in the orbit of a larger one.
constexpr double SATELLITE = 0.45;
// Settlement radius: CITY_SCALE * spacing * size^CITY_GROWTH.
constexpr double CITY_SCALE = 0.15;
constexpr double CITY_GROWTH = 0.45;
// Settlements with at least this share of the largest size get highways.
constexpr double HIGHWAY_CITY = 0.02;
// Share of the roads off the spanning forest that are one-way.
constexpr double ONE_WAY = 0.05;
// Neighbours looked at for every point.
constexpr unsigned K = 6;
constexpr std::uint32_t NONE = 0xffffffffu;
constexpr double PI = 3.14159265358979323846;

enum Salt : std::uint64_t {
  SIZES = 2,
  PLACE,
  CITY_NODE,
  ROAD_SHAPE,
  ROAD_NODE,
  FARM_NODE,
  DETOUR,
  DIRECTION,
  CAPACITY,
  LOWER,
  SUPPLY,
};

inline std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A stream of numbers for one element: seeded by (seed, salt, key).
class Rng {
public:
  Rng(std::uint64_t seed, std::uint64_t salt, std::uint64_t key)
      : state(mix(seed ^ mix(salt * 0x100000001b3ULL ^ mix(key)))) {}
  std::uint64_t next() { return mix(state += 0x9e3779b97f4a7c15ULL); }
  // In [0, 1).
  double unit() { return double(next() >> 11) * 0x1p-53; }
  // In (0, 1].
  double positive() { return 1.0 - unit(); }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
  std::uint64_t state;
};

// Runs task(k) for every k in 0..count-1 on `threads` threads (this one
// included) of the format library's pool, each taking the next k as it
// becomes free; how many runs start does not change what is made.
template <typename F> void forEachTask(unsigned threads, std::uint64_t count, F task) {
  std::atomic<std::uint64_t> next{0};
  const auto extra = static_cast<unsigned>(
      std::min<std::uint64_t>(threads > 0 ? threads - 1 : 0, count > 0 ? count - 1 : 0));
  dimacs::pool::run(extra, [&](unsigned) {
    for (std::uint64_t k; (k = next.fetch_add(1)) < count;)
      task(k);
  });
}

// Runs body(lo, hi) over fixed slices of [0, n).
template <typename F>
void forSlices(unsigned threads, std::uint64_t n, std::uint64_t slice, F body) {
  forEachTask(threads, (n + slice - 1) / slice,
              [&](std::uint64_t k) { body(k * slice, std::min(n, (k + 1) * slice)); });
}

} // namespace genroads
