#include "orvane/DoubleProperty.h"

#include <algorithm>
#include <mutex>

#include "DenseProperty.cxx"
#include "orvane/PropertyTypes.h"

namespace ovn {

// The sparse form: bit id % 64 of words[id / 64] tells whether id holds a
// value of its own, ranks[w] how many do in the words before w, and values
// those values in id order. The fills add pieces, which close sorts in.
struct DoubleValueArray::Sparse {
  unsigned int end = 0; // the stored size
  std::vector<std::uint64_t> words;
  std::vector<std::uint32_t> ranks;
  std::vector<double> values;

  struct Piece {
    unsigned int first;
    std::vector<unsigned int> ids;
    std::vector<double> values;
  };
  std::mutex piecesLock;
  std::vector<Piece> pieces;
  unsigned int openEnd = 0; // the end of the ranges opened

  // Sorts the pieces in; their ids are all at or above end.
  void merge() {
    end = std::max(end, openEnd);
    if (pieces.empty())
      return;
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.first < b.first; });
    words.resize((static_cast<std::size_t>(end) + 63) / 64, 0);
    std::size_t count = values.size();
    for (const Piece& p : pieces)
      count += p.ids.size();
    values.reserve(count);
    for (const Piece& p : pieces) {
      for (const unsigned int id : p.ids)
        words[id / 64] |= std::uint64_t(1) << (id % 64);
      values.insert(values.end(), p.values.begin(), p.values.end());
    }
    pieces.clear();
    ranks.resize(words.size());
    std::uint32_t rank = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
      ranks[w] = rank;
      rank += static_cast<std::uint32_t>(__builtin_popcountll(words[w]));
    }
  }
};

DoubleValueArray::DoubleValueArray(double initial) {
  reset(initial);
}

DoubleValueArray::~DoubleValueArray() = default;

void DoubleValueArray::reset(double v) {
  defaultValue = v;
  wide = !isNarrow(v);
  decltype(narrowValues)().swap(narrowValues);
  decltype(wideValues)().swap(wideValues);
  sparse.reset();
}

double DoubleValueArray::sparseGet(unsigned int id) const {
  const Sparse& s = *sparse;
  const std::size_t w = id / 64;
  if (w >= s.words.size())
    return defaultValue;
  const std::uint64_t bit = std::uint64_t(1) << (id % 64);
  if ((s.words[w] & bit) == 0)
    return defaultValue;
  return s.values[s.ranks[w] +
                  static_cast<std::uint32_t>(__builtin_popcountll(s.words[w] & (bit - 1)))];
}

unsigned int DoubleValueArray::sparseEnd() const {
  return sparse->end;
}

bool DoubleValueArray::openSparse(unsigned int first, unsigned int end) {
  if (sparse == nullptr) {
    if (wide || storedSize() != 0 || !isPositiveZero(defaultValue))
      return false;
    decltype(narrowValues)().swap(narrowValues);
    sparse.reset(new Sparse);
  }
  if (first < std::max(sparse->end, sparse->openEnd))
    return false;
  sparse->openEnd = std::max(sparse->openEnd, end);
  return true;
}

void DoubleValueArray::putNonZero(unsigned int first, unsigned int count, const double* v) {
  Sparse::Piece piece{first, {}, {}};
  for (unsigned int k = 0; k < count; ++k)
    if (!isPositiveZero(v[k])) {
      piece.ids.push_back(first + k);
      piece.values.push_back(v[k]);
    }
  if (piece.ids.empty())
    return;
  const std::lock_guard<std::mutex> hold(sparse->piecesLock);
  sparse->pieces.push_back(std::move(piece));
}

void DoubleValueArray::putNonZero(unsigned int first, unsigned int count, const std::int32_t* v) {
  // Counted first, so that the piece is taken at its size: many threads
  // growing theirs at once hold the allocator up.
  unsigned int nonZero = 0;
  for (unsigned int k = 0; k < count; ++k)
    nonZero += v[k] != 0 ? 1 : 0;
  if (nonZero == 0)
    return;
  Sparse::Piece piece{first, {}, {}};
  piece.ids.reserve(nonZero);
  piece.values.reserve(nonZero);
  // Nearly all are 0: blocks of them are passed over by one test.
  constexpr unsigned int BLOCK = 16;
  for (unsigned int at = 0; at < count; at += BLOCK) {
    const unsigned int n = std::min(BLOCK, count - at);
    std::int32_t any = 0;
    for (unsigned int k = 0; k < n; ++k)
      any |= v[at + k];
    if (any == 0)
      continue;
    for (unsigned int k = at; k < at + n; ++k)
      if (v[k] != 0) {
        piece.ids.push_back(first + k);
        piece.values.push_back(v[k]);
      }
  }
  const std::lock_guard<std::mutex> hold(sparse->piecesLock);
  sparse->pieces.push_back(std::move(piece));
}

void DoubleValueArray::closeSparse() {
  sparse->merge();
}

void DoubleValueArray::densify(unsigned int capacityHint) {
  sparse->merge();
  const std::unique_ptr<Sparse> from = std::move(sparse);
  wide = !std::all_of(from->values.begin(), from->values.end(), isNarrow);
  // The default (+0) is narrow, so the slots are those of a fresh array.
  const std::size_t hint = std::max<std::size_t>(from->end, capacityHint);
  if (wide) {
    dense::reserveHint(wideValues, hint);
    wideValues.assign(from->end, 0.0);
  } else {
    dense::reserveHint(narrowValues, hint);
    narrowValues.assign(from->end, 0);
  }
  std::size_t rank = 0;
  for (std::size_t w = 0; w < from->words.size(); ++w)
    for (std::uint64_t bits = from->words[w]; bits != 0; bits &= bits - 1) {
      const unsigned int id =
          static_cast<unsigned int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      put(id, from->values[rank++]);
    }
}

void DoubleValueArray::widen() {
  decltype(wideValues) values;
  values.reserve(std::max(narrowValues.capacity(), narrowValues.size() + 1));
  values.assign(narrowValues.begin(), narrowValues.end());
  wideValues.swap(values);
  decltype(narrowValues)().swap(narrowValues);
  wide = true;
}

void DoubleValueArray::set(unsigned int id, double v, unsigned int capacityHint) {
  // The default needs no slot beyond the stored ones.
  if (id >= storedSize() && v == defaultValue && std::signbit(v) == std::signbit(defaultValue))
    return;
  if (sparse != nullptr)
    densify(capacityHint);
  if (!wide && !isNarrow(v))
    widen();
  if (wide)
    dense::storeAt(wideValues, id, v, defaultValue, capacityHint);
  else
    dense::storeAt(narrowValues, id, static_cast<std::int32_t>(v),
                   static_cast<std::int32_t>(defaultValue), capacityHint);
}

void DoubleValueArray::open(unsigned int first, unsigned int end, unsigned int capacityHint,
                            bool toWide) {
  if (sparse != nullptr)
    densify(capacityHint);
  if (freshFrom == NOT_OPEN)
    freshFrom = storedSize();
  if (toWide && !wide)
    widen();
  if (wide)
    dense::growUnwritten(wideValues, first, end, defaultValue, capacityHint);
  else
    dense::growUnwritten(narrowValues, first, end, static_cast<std::int32_t>(defaultValue),
                         capacityHint);
}

DoubleProperty::DoubleProperty(Graph* g, const std::string& n) : DenseProperty(g, n) {}

void DoubleProperty::fillEdgeIntegers(unsigned int first, unsigned int count,
                                      const std::int32_t* values) {
  if (!hasListeners()) {
    edgeValues.putIntegers(first, count, values);
    return;
  }
  // One by one with their notifications, as fillEdgeValues sends them.
  constexpr unsigned int PIECE = 4096;
  double piece[PIECE];
  for (unsigned int done = 0; done < count; done += PIECE) {
    const unsigned int n = std::min(PIECE, count - done);
    std::copy(values + done, values + done + n, piece);
    fillEdgeValues(first + done, n, piece);
  }
}

void DoubleProperty::MetaValueCalculator::computeNodeMetaValue(DoubleProperty*, node, Graph*,
                                                               Graph*) {}
void DoubleProperty::MetaValueCalculator::computeEdgeMetaValue(DoubleProperty*, edge,
                                                               Iterator<edge>*, Graph*) {}

template class DenseProperty<DoubleProperty, DoubleType, DoubleValueArray>;

} // namespace ovn
