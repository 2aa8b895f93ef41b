#include "host/db/kel_db_connection.h"

#include <cctype>

#include "host/db/kel_dm_ier_message.h"

namespace {
// True when the statement creates, drops or alters a table or an index.
bool ChangesCatalogue(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\n' || sql[i] == '\t' || sql[i] == '\r')) ++i;
  auto startsWith = [&](const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (sql.size() - i < n) return false;
    for (size_t k = 0; k < n; ++k)
      if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
    return true;
  };
  return startsWith("CREATE") || startsWith("DROP") || startsWith("ALTER");
}
struct EngineFaults {
  int count = 0;
  std::string first;
};

EngineFaults& Faults() {
  static EngineFaults faults;
  return faults;
}

uint64_t& ProcessStatementCount() {
  static uint64_t count = 0;
  return count;
}
}  // namespace

void KelDbConnection::NoteEngineFault() {
  EngineFaults& f = Faults();
  if (f.count++ == 0) f.first = LastError();
}

int KelDbEngineFaultCount() { return Faults().count; }
uint64_t KelDbStatementsRun() { return ProcessStatementCount(); }
const std::string& KelDbFirstEngineFault() { return Faults().first; }
void KelDbClearEngineFaults() { Faults() = EngineFaults(); }

std::string KelDbMaskedUrl(const std::string& url) {
  if (!KelDbIsPostgresUrl(url)) return url;
  std::string out = url;
  // postgresql://user:password@host...: the user info ends at the last '@'
  // before the path.
  size_t scheme = out.find("://") + 3;
  size_t pathStart = out.find_first_of("/?", scheme);
  size_t at = out.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at != std::string::npos && at >= scheme) {
    size_t colon = out.find(':', scheme);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  // ...?password=secret&...: every parameter named password.
  size_t query = out.find('?');
  while (query != std::string::npos) {
    size_t name = query + 1;
    size_t end = out.find('&', name);
    if (out.compare(name, 9, "password=") == 0) {
      size_t value = name + 9;
      out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
      end = out.find('&', value);
    }
    query = end;
  }
  return out;
}

void KelDbConnection::Open(const char*) {
  if (TryOpen() != 0) throw KelDbInternalError(KelDbInternalError::kCannotConnect, LastError());
}

int KelDbConnection::TryOpen() {
  if (IsOpenImpl()) return 0;
  return OpenImpl();
}

int KelDbConnection::StartStatement(std::string_view sql) {
  if (!IsOpenImpl()) {
    int rc = OpenImpl();
    if (rc != 0) {
      NoteEngineFault();
      return rc;
    }
  }
  if (FindNulByte(sql) != std::string_view::npos) {
    SetLastError("the statement holds a NUL byte: " + AbbreviateForMessage(sql.substr(0, FindNulByte(sql))));
    return kel_ier::kDbBadStatement;
  }
  ++statementCount_;
  ++ProcessStatementCount();
  if (observer_) observer_(sql);
  return 0;
}

int KelDbConnection::Execute(std::string_view hostSql, const std::vector<KelDbValue>& binds, KelDbResult* result) {
  return Run(hostSql, binds, result, nullptr);
}

int KelDbConnection::ExecuteRows(std::string_view hostSql, const std::vector<KelDbValue>& binds,
                                 const KelDbRowSink& take) {
  return Run(hostSql, binds, nullptr, &take);
}

int KelDbConnection::Run(std::string_view hostSql, const std::vector<KelDbValue>& binds, KelDbResult* result,
                         const KelDbRowSink* sink) {
  if (result) *result = KelDbResult();
  if (int rc = StartStatement(hostSql); rc != 0) return rc;
  // Statements that differ only by their literals translate to the same
  // engine statement; keep their translations only while the cache is small.
  auto it = translations_.find(hostSql);
  HostSqlTranslation fresh;
  const HostSqlTranslation* t;
  if (it != translations_.end()) {
    t = &it->second;
  } else {
    fresh = TranslateHostSql(hostSql, Engine());
    if (fresh.literals.empty() && translations_.size() < kTranslationCacheSize) {
      t = &translations_.emplace(std::string(hostSql), std::move(fresh)).first->second;
    } else {
      t = &fresh;
    }
  }
  if (!t->ok) {
    SetLastError(t->error + ": " + AbbreviateForMessage(hostSql));
    return kel_ier::kDbBadStatement;
  }
  if (static_cast<int>(binds.size()) != t->markers) {
    SetLastError("the statement has " + std::to_string(t->markers) + " markers but " + std::to_string(binds.size()) +
                 " values were bound: " + AbbreviateForMessage(hostSql));
    return kel_ier::kDbBadStatement;
  }
  if (ChangesCatalogue(hostSql)) {
    TouchCatalogue();
    if (!t->slots.empty()) {
      SetLastError("a statement that changes tables takes no parameters: " + AbbreviateForMessage(hostSql));
      return kel_ier::kDbBadStatement;
    }
    return RunNative(t->sql, result);
  }
  if (t->literals.empty()) return RunPrepared(t->sql, binds, result, sink);
  std::vector<KelDbValue> all;
  all.reserve(t->slots.size());
  for (int slot : t->slots) {
    if (slot >= 0) {
      all.push_back(binds[slot]);
    } else {
      const std::string& bytes = t->literals[-1 - slot];
      all.push_back(KelDbValue::Binary(KelDbBinary(bytes.data(), bytes.size())));
    }
  }
  return RunPrepared(t->sql, all, result, sink);
}

void KelDbConnection::AppendRow(const KelDbRow& row, KelDbResult* result) {
  std::vector<KelDbValue> values;
  values.reserve(static_cast<size_t>(row.Size()));
  for (int c = 0; c < row.Size(); ++c) {
    values.push_back(row.Value(c));
    if (result->types[c] == KelDbType::kNull) result->types[c] = values.back().Type();
  }
  result->rows.push_back(std::move(values));
}

int KelDbConnection::ExecuteNative(const std::string& sql, KelDbResult* result) {
  if (result) *result = KelDbResult();
  if (int rc = StartStatement(sql); rc != 0) return rc;
  if (ChangesCatalogue(sql)) TouchCatalogue();
  return RunNative(sql, result);
}

int KelDbConnection::ListFirstColumn(const std::string& sql, std::vector<std::string>* names) {
  KelDbResult r;
  int rc = ExecuteNative(sql, &r);
  if (rc != 0) return rc;
  names->clear();
  for (auto& row : r.rows) names->push_back(row[0].AsText());
  return 0;
}

int KelDbConnection::Begin() {
  if (inTransaction_) return 0;
  int rc = ExecuteNative("BEGIN");
  if (rc == 0) inTransaction_ = true;
  return rc == 0 ? 0 : kel_ier::kDbTransaction;
}

int KelDbConnection::Commit() {
  if (!inTransaction_) return 0;
  int rc = ExecuteNative("COMMIT");
  if (rc != 0) {
    // A failed commit leaves nothing half-done: undo what the transaction
    // held. The engine may have rolled back already; the reason the commit
    // failed is the one to report.
    std::string why = LastError();
    ExecuteNative("ROLLBACK");
    SetLastError(std::move(why));
  }
  inTransaction_ = false;
  return rc == 0 ? 0 : kel_ier::kDbTransaction;
}

int KelDbConnection::Rollback() {
  if (!inTransaction_) return 0;
  // The failure that led here is the one to report, not the rollback's.
  std::string why = LastError();
  int rc = ExecuteNative("ROLLBACK");
  SetLastError(std::move(why));
  inTransaction_ = false;
  return rc == 0 ? 0 : kel_ier::kDbTransaction;
}

bool KelDbIsPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::unique_ptr<KelDbConnection> KelDbMakeSqliteConnection(const std::string& name, const std::string& path,
                                                           bool create);
std::unique_ptr<KelDbConnection> KelDbMakePostgresConnection(const std::string& name, const std::string& url);

std::unique_ptr<KelDbConnection> KelDbMakeConnection(const std::string& name, const std::string& url, bool create) {
  if (KelDbIsPostgresUrl(url)) return KelDbMakePostgresConnection(name, url);
  return KelDbMakeSqliteConnection(name, url, create);
}
