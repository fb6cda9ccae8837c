/*
 * Parses one year's contribution grades and premium rates from embedded CSV text into a YearFacts,
 * caches it per year, and computes monthly premiums from it in exact integer arithmetic.
 * FactsForYear feeds each grades file through SplitLines, SplitFields and ParseInteger into
 * ParseGrades, and the rates file through ParseRates and ParseMillionths. Any bad field raises
 * EDemoError naming the file. The cache is a function-local map behind a mutex, so each year is
 * parsed at most once per successful call. The premium functions all go through RoundedProduct,
 * which multiplies in 128-bit integers and rounds once, half up.
 */
#include "demo/grade_tables.h"

#include <charconv>
#include <map>
#include <mutex>
#include <string>

#include "demo/demo_error.h"
#include "demo/embedded_text.h"

namespace zam::demo {
namespace {

constexpr Dollars kMaxAmount = 1'000'000'000'000;  // 10^12 dollars
// Factors above 100 are refused. With kMaxAmount and kMaxFactors this caps a product at 10^12 ×
// (10^8)^3 = 10^36, inside the roughly 1.7 × 10^38 range of __int128.
constexpr Millionths kMaxFactor = 100 * kOne;
constexpr std::size_t kMaxFactors = 3;

[[noreturn]] void Fail(std::string_view what, const std::string& detail) {
  throw EDemoError(std::string(what) + ": " + detail);
}

// Strips one trailing CR so CR LF text reads like LF text, and drops empty lines. A blank line or
// a final newline never becomes a row, so "line N" in messages counts non-empty lines only.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// There is no quoting: every comma separates fields. "a,,b" gives three fields with an empty
// middle one, and an empty line gives a single empty field.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  return fields;
}

// from_chars skips no whitespace and accepts a leading '-'. So " 12", "12x", an empty field, an
// overflow, a negative value or anything above kMaxAmount all fail here.
std::int64_t ParseInteger(std::string_view text, std::string_view what) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < 0 || value > kMaxAmount) {
    Fail(what, "bad number \"" + std::string(text) + "\"");
  }
  return value;
}

}  // namespace

// Each part is limited to six digits, so the result stays below 10^12 millionths. The fraction is
// padded to six digits: "0.0517" gives whole 0 and digits 0,5,1,7,0,0, which is 51700. "5." gives
// 5000000, ".5" gives 500000, and "." alone is refused.
Millionths ParseMillionths(std::string_view text, std::string_view what) {
  if (text.empty()) return 0;
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  const bool digitsOnly = whole.find_first_not_of("0123456789") == std::string_view::npos &&
                          fraction.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digitsOnly || (whole.empty() && fraction.empty()) || whole.size() > 6 || fraction.size() > 6) {
    Fail(what, "bad rate \"" + std::string(text) + "\"");
  }
  Millionths value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  Millionths frac = 0;
  for (std::size_t i = 0; i < 6; ++i) frac = frac * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return value * kOne + frac;
}

// The first line is a header and is skipped. An empty third field leaves `to` unset, which marks
// an open-ended grade.
std::vector<Grade> ParseGrades(std::string_view csv, std::string_view what) {
  const std::vector<std::string_view> lines = SplitLines(csv);
  if (lines.empty()) Fail(what, "no header");
  std::vector<Grade> grades;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = SplitFields(lines[i]);
    if (f.size() != 4) Fail(what, "line " + std::to_string(i + 1) + " does not have 4 fields");
    // This checks the grade already stored, so it fires only when some line follows an open-ended
    // grade.
    if (!grades.empty() && !grades.back().to) Fail(what, "only the last grade may be open-ended");
    Grade g;
    g.number = static_cast<int>(ParseInteger(f[0], what));
    g.from = ParseInteger(f[1], what);
    if (!f[2].empty()) g.to = ParseInteger(f[2], what);
    g.amount = ParseInteger(f[3], what);
    // Numbers must run 1, 2, 3 without gaps. For example, after grades 1 and 2, a line numbered 4
    // fails because 4 != 3.
    if (g.number != static_cast<int>(grades.size()) + 1) {
      Fail(what, "grade " + std::to_string(g.number) + " out of order");
    }
    if (g.to && *g.to < g.from) Fail(what, "grade " + std::to_string(g.number) + " ends before it starts");
    grades.push_back(g);
  }
  if (grades.empty()) Fail(what, "no grades");
  return grades;
}

// Every data row up to the matching one must have six fields, even rows of other schemes. Rows
// after the first match are not read. The shares must total exactly kOne, for example 200000 +
// 700000 + 100000.
Rates ParseRates(std::string_view csv, std::string_view scheme, std::string_view what) {
  const std::vector<std::string_view> lines = SplitLines(csv);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = SplitFields(lines[i]);
    if (f.size() != 6) Fail(what, "line " + std::to_string(i + 1) + " does not have 6 fields");
    if (f[0] != scheme) continue;
    Rates r;
    r.premium = ParseMillionths(f[1], what);
    r.employeeShare = ParseMillionths(f[2], what);
    r.employerShare = ParseMillionths(f[3], what);
    r.governmentShare = ParseMillionths(f[4], what);
    r.averageDependants = ParseMillionths(f[5], what);
    if (r.employeeShare + r.employerShare + r.governmentShare != kOne) {
      Fail(what, "the shares of " + std::string(scheme) + " do not add up to 1");
    }
    return r;
  }
  Fail(what, "no rates for " + std::string(scheme));
}

// The year is checked before locking. The lock is held across parsing, so two first calls for one
// year parse it once. A parse that throws caches nothing, and the next call tries again. Returned
// references stay valid because inserting into a std::map never moves existing nodes.
const YearFacts& FactsForYear(int year) {
  static std::mutex mutex;
  static std::map<int, YearFacts> cache;
  if (year != 110 && year != 111) throw EDemoError("No demo data for year " + std::to_string(year));
  const std::lock_guard lock(mutex);
  auto it = cache.find(year);
  if (it != cache.end()) return it->second;

  const std::string y = std::to_string(year);
  // Builds names such as "labour-grades-111.csv"; the name is also the label in error messages.
  auto grades = [&](const std::string& stem) {
    const std::string name = stem + "-" + y + ".csv";
    return ParseGrades(EmbeddedText(name), name);
  };
  YearFacts facts;
  facts.year = year;
  facts.labour = grades("labour-grades");
  facts.labourPartTime = grades("labour-parttime-grades");
  facts.health = grades("health-grades");
  facts.pension = grades("pension-grades");
  const std::string ratesName = "rates-" + y + ".csv";
  const std::string_view rates = EmbeddedText(ratesName);
  facts.labourRates = ParseRates(rates, "labour_insurance", ratesName);
  facts.healthRates = ParseRates(rates, "health_insurance", ratesName);
  facts.pensionRates = ParseRates(rates, "labour_pension", ratesName);
  return cache.emplace(year, std::move(facts)).first->second;
}

// The product is divided by kOne once per factor, and half the divisor is added first. For
// example, 1000 with {51700, 300000} gives 15,510,000,000,000 over 10^12; adding 5 × 10^11 then
// dividing gives 16, as 15.51 rounds up. An empty factor list returns the amount unchanged.
Dollars RoundedProduct(Dollars amount, std::initializer_list<Millionths> factors) {
  if (amount < 0 || amount > kMaxAmount || factors.size() > kMaxFactors) {
    throw EDemoError("Premium out of range");
  }
  __int128 product = amount;
  __int128 scale = 1;
  for (Millionths f : factors) {
    if (f < 0 || f > kMaxFactor) throw EDemoError("Premium out of range");
    product *= f;
    scale *= kOne;
  }
  return static_cast<Dollars>((product + scale / 2) / scale);
}

Dollars LabourEmployeeAmount(Dollars insured, const Rates& r) {
  return RoundedProduct(insured, {r.premium, r.employeeShare});
}

Dollars LabourEmployerAmount(Dollars insured, const Rates& r) {
  return RoundedProduct(insured, {r.premium, r.employerShare});
}

Dollars HealthPerPersonAmount(Dollars insured, const Rates& r) {
  return RoundedProduct(insured, {r.premium, r.employeeShare});
}

// The per-person premium is rounded first and then multiplied. With 710 per person and 5
// dependants, only 3 are counted, giving 710 × 4 = 2840.
Dollars HealthEmployeeAmount(Dollars insured, const Rates& r, int dependants) {
  if (dependants < 0) throw EDemoError("Negative number of dependants");
  const int counted = dependants > kMaxCountedDependants ? kMaxCountedDependants : dependants;
  return HealthPerPersonAmount(insured, r) * (1 + counted);
}

// The average dependants enter as a third factor, so the employer amount is rounded once rather
// than per person.
Dollars HealthEmployerAmount(Dollars insured, const Rates& r) {
  return RoundedProduct(insured, {r.premium, r.employerShare, kOne + r.averageDependants});
}

Dollars PensionEmployerAmount(Dollars wage, const Rates& r) {
  return RoundedProduct(wage, {r.premium, r.employerShare});
}

}  // namespace zam::demo
