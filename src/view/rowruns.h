#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A set of rows given in increasing order, kept as runs of consecutive rows
// and numbered from 0: a selection of millions of rows costs a few runs.
class TRowRuns {
public:
  // Adds `row`, greater than every row added before.
  void Add(size_t row) {
    if (!fRuns.empty() && fRuns.back().First + fRuns.back().Count == row)
      ++fRuns.back().Count;
    else
      fRuns.push_back({row, 1, fCount});
    ++fCount;
  }
  size_t Count() const { return fCount; }
  // The row numbered `i` (below Count()).
  size_t Row(size_t i) const {
    const auto run = std::upper_bound(fRuns.begin(), fRuns.end(), i,
                                      [](size_t n, const TRun &r) { return n < r.Before; }) -
                     1;
    return run->First + (i - run->Before);
  }

private:
  struct TRun {
    size_t First;
    size_t Count;
    size_t Before; // rows in the runs before this one
  };
  std::vector<TRun> fRuns;
  size_t fCount = 0;
};
