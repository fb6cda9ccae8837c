#pragma once
// Contribution grades and premium rates of one year, read from the demo's
// CSV files (data/*-<year>.csv), and the monthly premiums they give.
//
// Amounts are whole dollars. Rates and shares are exact decimals held as
// millionths ("0.0517" is 51700), so premiums are computed without binary
// floating point and rounded once, half up, to whole dollars.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zam::demo {

using Dollars = std::int64_t;
using Millionths = std::int64_t;

inline constexpr Millionths kOne = 1'000'000;

// One grade: the monthly salary (or wage) range it covers and the amount
// premiums are computed on. `to` is empty for the top grade.
struct Grade {
  int number = 0;
  Dollars from = 0;
  std::optional<Dollars> to;
  Dollars amount = 0;
};

// One scheme's row of rates-<year>.csv.
struct Rates {
  Millionths premium = 0;
  Millionths employeeShare = 0;
  Millionths employerShare = 0;
  Millionths governmentShare = 0;
  Millionths averageDependants = 0;  // health insurance only
};

struct YearFacts {
  int year = 0;
  std::vector<Grade> labour;          // full-time employees
  std::vector<Grade> labourPartTime;  // part-time employees
  std::vector<Grade> health;
  std::vector<Grade> pension;
  Rates labourRates;
  Rates healthRates;
  Rates pensionRates;
};

// The facts of `year` (110 or 111), parsed once from the embedded CSVs.
// Raises EDemoError for another year or malformed data.
const YearFacts& FactsForYear(int year);

// Parsers, exposed for tests. Grades must be numbered 1, 2, ... in order,
// with from <= to, and only the last may lack `to`.
std::vector<Grade> ParseGrades(std::string_view csv, std::string_view what);
Rates ParseRates(std::string_view csv, std::string_view scheme, std::string_view what);
// "0.115" -> 115000; at most six decimals, no sign. Empty text is 0.
Millionths ParseMillionths(std::string_view text, std::string_view what);

// amount x f1 x f2 ... (each factor in millionths), rounded half up.
Dollars RoundedProduct(Dollars amount, std::initializer_list<Millionths> factors);

// Labour insurance: the employee's and the employer's monthly premium.
Dollars LabourEmployeeAmount(Dollars insured, const Rates& r);
Dollars LabourEmployerAmount(Dollars insured, const Rates& r);

// Health insurance: the employee pays the rounded amount for one person
// times (1 + dependants), dependants counted up to 3; the employer pays for
// the insured plus the average number of dependants.
inline constexpr int kMaxCountedDependants = 3;
Dollars HealthPerPersonAmount(Dollars insured, const Rates& r);
Dollars HealthEmployeeAmount(Dollars insured, const Rates& r, int dependants);
Dollars HealthEmployerAmount(Dollars insured, const Rates& r);

// Labour pension: the employer's contribution on the contribution wage.
Dollars PensionEmployerAmount(Dollars wage, const Rates& r);

}  // namespace zam::demo
