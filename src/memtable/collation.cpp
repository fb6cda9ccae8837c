#include "memtable/collation.h"

#include <map>
#include <utility>

namespace zam {

// Collators are cheap to use but not to make: one per thread, locale id
// and case sensitivity.
const TCollation& TCollation::Of(int localeId, bool caseInsensitive) {
  thread_local std::map<std::pair<int, bool>, std::unique_ptr<TCollation>> cache;
  const auto key = std::make_pair(localeId, caseInsensitive);
  if (auto it = cache.find(key); it != cache.end()) return *it->second;
  return *cache.emplace(key, Make(localeId, caseInsensitive)).first->second;
}

}  // namespace zam
