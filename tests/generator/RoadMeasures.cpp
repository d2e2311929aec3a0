#include "RoadMeasures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace orvane::test {

namespace {

struct Arc {
  std::uint32_t from, to;
  double weight;
};

[[noreturn]] void bad(const std::string& file, std::uint64_t line, const std::string& why) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + why);
}

// Largest strongly connected component (iterative Tarjan).
std::uint64_t largestComponent(std::uint64_t n, const std::vector<Arc>& arcs) {
  std::vector<std::uint64_t> start(n + 1, 0);
  for (const Arc& a : arcs)
    ++start[a.from + 1];
  for (std::uint64_t i = 0; i < n; ++i)
    start[i + 1] += start[i];
  std::vector<std::uint32_t> next(arcs.size());
  std::vector<std::uint64_t> fill(start.begin(), start.end() - 1);
  for (const Arc& a : arcs)
    next[fill[a.from]++] = a.to;

  const std::uint32_t unseen = 0xffffffffu;
  std::vector<std::uint32_t> index(n, unseen), low(n, 0);
  std::vector<char> onStack(n, 0);
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> calls; // node, next arc
  std::uint32_t counter = 0;
  std::uint64_t best = 0;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (index[root] != unseen)
      continue;
    calls.emplace_back(root, start[root]);
    index[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = 1;
    while (!calls.empty()) {
      auto& [v, arc] = calls.back();
      if (arc < start[v + 1]) {
        std::uint32_t w = next[arc++];
        if (index[w] == unseen) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = 1;
          calls.emplace_back(w, start[w]);
        } else if (onStack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      std::uint32_t done = v;
      calls.pop_back();
      if (!calls.empty())
        low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      if (low[done] == index[done]) {
        std::uint64_t size = 0;
        std::uint32_t w;
        do {
          w = stack.back();
          stack.pop_back();
          onStack[w] = 0;
          ++size;
        } while (w != done);
        best = std::max(best, size);
      }
    }
  }
  return best;
}

double median(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

} // namespace

RoadMeasures measureRoads(const std::string& graphFile, const std::string& coordinateFile) {
  RoadMeasures m;
  std::vector<Arc> arcs;
  {
    std::ifstream in(graphFile);
    if (!in)
      throw std::runtime_error(graphFile + ": cannot open");
    std::string line;
    std::uint64_t number = 0;
    bool problem = false;
    while (std::getline(in, line)) {
      ++number;
      if (line.empty() || line[0] == 'c')
        continue;
      std::istringstream fields(line);
      std::string kind;
      fields >> kind;
      if (kind == "p") {
        std::string sp;
        if (problem || !(fields >> sp >> m.nodes >> m.declaredArcs) || sp != "sp")
          bad(graphFile, number, "bad problem line");
        problem = true;
      } else if (kind == "a") {
        std::uint64_t from, to;
        double w;
        if (!problem || !(fields >> from >> to >> w) || from < 1 || from > m.nodes || to < 1 ||
            to > m.nodes)
          bad(graphFile, number, "bad arc line");
        arcs.push_back(Arc{std::uint32_t(from - 1), std::uint32_t(to - 1), w});
      } else {
        bad(graphFile, number, "unexpected line");
      }
    }
  }
  m.arcs = arcs.size();
  m.meanOutDegree = m.nodes ? double(m.arcs) / double(m.nodes) : 0;

  std::vector<double> xs(m.nodes, 0), ys(m.nodes, 0);
  std::vector<char> placed(m.nodes, 0);
  {
    std::ifstream in(coordinateFile);
    if (!in)
      throw std::runtime_error(coordinateFile + ": cannot open");
    std::string line;
    std::uint64_t number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (line.empty() || line[0] == 'c' || line[0] == 'p')
        continue;
      std::istringstream fields(line);
      std::string kind;
      std::uint64_t id;
      double x, y;
      if (!(fields >> kind >> id >> x >> y) || kind != "v" || id < 1 || id > m.nodes)
        bad(coordinateFile, number, "bad coordinate line");
      xs[id - 1] = x;
      ys[id - 1] = y;
      m.placed += !placed[id - 1];
      placed[id - 1] = 1;
    }
  }

  m.largestStrong = m.nodes ? double(largestComponent(m.nodes, arcs)) / double(m.nodes) : 0;

  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
  for (std::uint64_t i = 0; i < m.nodes; ++i)
    if (placed[i]) {
      x0 = std::min(x0, xs[i]);
      x1 = std::max(x1, xs[i]);
      y0 = std::min(y0, ys[i]);
      y1 = std::max(y1, ys[i]);
    }
  if (m.placed > 0) {
    const int side = 64;
    std::vector<double> cells(side * side, 0);
    for (std::uint64_t i = 0; i < m.nodes; ++i)
      if (placed[i]) {
        int cx = x1 > x0 ? std::min(side - 1, int((xs[i] - x0) / (x1 - x0) * side)) : 0;
        int cy = y1 > y0 ? std::min(side - 1, int((ys[i] - y0) / (y1 - y0) * side)) : 0;
        cells[std::size_t(cy) * side + std::size_t(cx)] += 1;
      }
    double mean = double(m.placed) / double(cells.size()), var = 0;
    std::size_t empty = 0;
    for (double c : cells) {
      var += (c - mean) * (c - mean);
      empty += c == 0;
    }
    m.densityVariation = std::sqrt(var / double(cells.size())) / mean;
    m.emptyCells = double(empty) / double(cells.size());
  }

  double sw = 0, sl = 0, sww = 0, sll = 0, swl = 0;
  std::uint64_t counted = 0;
  for (const Arc& a : arcs) {
    if (!placed[a.from] || !placed[a.to])
      continue;
    double l = std::hypot(xs[a.from] - xs[a.to], ys[a.from] - ys[a.to]);
    sw += a.weight;
    sl += l;
    sww += a.weight * a.weight;
    sll += l * l;
    swl += a.weight * l;
    ++counted;
  }
  if (counted > 1) {
    double c = double(counted);
    double cov = swl - sw * sl / c, vw = sww - sw * sw / c, vl = sll - sl * sl / c;
    m.weightLength = vw > 0 && vl > 0 ? cov / std::sqrt(vw * vl) : 0;
  }

  // Consecutive ids against ids half the file apart.
  std::vector<double> near, far;
  for (std::uint64_t i = 0; i + 1 < m.nodes; ++i) {
    std::uint64_t j = (i + m.nodes / 2) % m.nodes;
    if (placed[i] && placed[i + 1])
      near.push_back(std::hypot(xs[i] - xs[i + 1], ys[i] - ys[i + 1]));
    if (placed[i] && placed[j])
      far.push_back(std::hypot(xs[i] - xs[j], ys[i] - ys[j]));
  }
  m.consecutiveGap = median(near);
  m.randomGap = median(far);
  m.spatialIds = !near.empty() && m.consecutiveGap * 20 < m.randomGap;
  return m;
}

} // namespace orvane::test
