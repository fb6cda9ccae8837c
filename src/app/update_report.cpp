// The update command's report on standard output.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>

#include "app/update_command.h"

namespace zam {
namespace {

// A negative count means none was taken, and shows as "-".
std::string Count(int rows) { return rows < 0 ? "-" : std::to_string(rows); }

// A negative count becomes JSON null.
QJsonValue JsonCount(int rows) { return rows < 0 ? QJsonValue() : QJsonValue(rows); }

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string Outcome(const TDirectoryReport& report, bool dryRun) {
  std::string outcome;
  if (dryRun)
    outcome = report.updated ? "would be updated: every row accepted by the database (rolled back, nothing changed)"
                             : "would not be updated (rolled back, nothing changed)";
  else
    outcome = report.updated ? "updated" : "not updated (nothing changed)";
  // The run's error is appended to whichever outcome applies.
  if (!report.run.error.empty()) outcome += ": " + report.run.error;
  return outcome;
}

}  // namespace

std::string UpdateReportText(const std::vector<TDirectoryReport>& reports, bool dryRun) {
  std::string out;
  for (const TDirectoryReport& report : reports) {
    out += report.path + (dryRun ? " (check)\n" : "\n");
    // Each line is truncated to fit 160 bytes. In a check the columns are the rows now and the
    // rows in the data file.
    char line[160];
    std::snprintf(line, sizeof line, "  %-16s %13s %13s\n", "table", dryRun ? "rows now" : "rows before",
                  dryRun ? "rows in file" : "rows after");
    out += line;
    // Rows follow kBracketTables, indexed in parallel with run.counts.
    for (std::size_t i = 0; i < kBracketTables.size(); ++i) {
      const auto& counts = report.run.counts[i];
      std::snprintf(line, sizeof line, "  %-16s %13s %13s\n", std::string(kBracketTables[i].table).c_str(),
                    Count(counts.rowsBefore).c_str(), Count(counts.rowsAfter).c_str());
      out += line;
    }
    for (const std::string& write : report.run.iniWrites) out += "  orvex.ini would get: " + write + "\n";
    // The folder is held as AnsiString and converted to UTF-8 for output.
    if (!report.run.backupFolder.empty()) out += "  backup: " + AnsiToUtf8(report.run.backupFolder) + "\n";
    out += "  outcome: " + Outcome(report, dryRun) + "\n";
  }
  return out;
}

// Writes one object per directory. Backup and error are null when empty, and dryRun and iniWrites
// appear only for a check.
std::string UpdateReportJson(const std::vector<TDirectoryReport>& reports, bool dryRun) {
  QJsonArray directories;
  for (const TDirectoryReport& report : reports) {
    QJsonObject dir;
    dir["path"] = Q(report.path);
    dir["updated"] = report.updated;
    QJsonArray messages;
    for (const std::string& text : report.messages) messages.append(Q(text));
    dir["messages"] = messages;
    QJsonArray tables;
    for (std::size_t i = 0; i < kBracketTables.size(); ++i) {
      QJsonObject table;
      table["name"] = Q(std::string(kBracketTables[i].table));
      table["rowsBefore"] = JsonCount(report.run.counts[i].rowsBefore);
      table["rowsAfter"] = JsonCount(report.run.counts[i].rowsAfter);
      tables.append(table);
    }
    dir["tables"] = tables;
    dir["backup"] = report.run.backupFolder.empty() ? QJsonValue() : QJsonValue(Q(AnsiToUtf8(report.run.backupFolder)));
    dir["error"] = report.run.error.empty() ? QJsonValue() : QJsonValue(Q(report.run.error));
    if (dryRun) {
      dir["dryRun"] = true;
      QJsonArray writes;
      for (const std::string& write : report.run.iniWrites) writes.append(Q(write));
      dir["iniWrites"] = writes;
    }
    directories.append(dir);
  }
  QJsonObject document;
  document["directories"] = directories;
  return QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace zam
