// A connection to the product database, on SQLite (a file) or PostgreSQL.
//
// Statements are given in the host notation (host_sql.h) and translated for
// the engine; the translation and the prepared statement are cached per
// connection and reused. Rows are read whole into a KelDbResult.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/db/host_sql.h"
#include "host/db/kel_db_row.h"
#include "host/db/kel_db_value.h"

struct KelDbResult {
  std::vector<std::string> columns;  // names as the engine reports them
  std::vector<KelDbType> types;      // per column, of the first row that is not NULL
  std::vector<std::vector<KelDbValue>> rows;
  int64_t changes = 0;  // rows written by INSERT, UPDATE, DELETE
};

// Raised by KelDbConnection::Open when the database cannot be reached; the
// host error context of the query interface catches it.
class KelDbInternalError : public std::runtime_error {
 public:
  static constexpr int kCannotConnect = 0x20003;
  KelDbInternalError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class KelDbConnection {
 public:
  virtual ~KelDbConnection() = default;

  // Connects. Throws KelDbInternalError(kCannotConnect) when the database
  // cannot be opened or reached. An open connection stays open.
  void Open(const char* unused = nullptr);
  // Same, without exception: 0 or kel_ier::kDbCannotOpen (text in LastError).
  int TryOpen();
  bool IsOpen() const { return IsOpenImpl(); }

  virtual KelDbEngine Engine() const = 0;
  // The name the connection was made for ("KELCON", "PRODUCT", ...).
  const std::string& Name() const { return name_; }
  // The database address: a file path or a postgresql:// URL.
  const std::string& Url() const { return url_; }

  // Runs one statement in host notation with the values of its markers.
  // Returns 0 or a host error code (kel_ier); the engine's text is in LastError().
  // `result` may be null.
  int Execute(std::string_view hostSql, const std::vector<KelDbValue>& binds, KelDbResult* result);
  // Same, each row handed to `take` in the engine's order as it is read
  // (valid during the call only), without a KelDbValue per column. A failure
  // after some rows leaves those rows taken.
  int ExecuteRows(std::string_view hostSql, const std::vector<KelDbValue>& binds, const KelDbRowSink& take);
  // Runs a statement written for this engine (no translation, no cache).
  int ExecuteNative(const std::string& sql, KelDbResult* result = nullptr);

  // Transactions. Without Begin every statement commits by itself.
  int Begin();
  int Commit();
  int Rollback();
  bool InTransaction() const { return inTransaction_; }

  // Names of all tables of the database (the environment tables "<env>.<table>").
  virtual int ListTables(std::vector<std::string>* names) = 0;
  // Changes the catalogue: tables created or dropped through this connection
  // call this so that cached lists of environments are recomputed.
  uint64_t CatalogueVersion() const { return catalogueVersion_; }
  void TouchCatalogue() { ++catalogueVersion_; }

  const std::string& LastError() const { return lastError_; }

  // Statements run since the connection was made (tests count queries).
  uint64_t StatementCount() const { return statementCount_; }
  // Called with the host text of every statement run (tests and traces).
  void SetStatementObserver(std::function<void(std::string_view)> observer) { observer_ = std::move(observer); }

 protected:
  KelDbConnection(std::string name, std::string url) : name_(std::move(name)), url_(std::move(url)) {}

  virtual int OpenImpl() = 0;
  virtual bool IsOpenImpl() const = 0;
  // Runs an engine statement through the engine's prepared-statement cache;
  // rows go to `sink` when it is given, else to `result` (either may be null).
  virtual int RunPrepared(const std::string& sql, const std::vector<KelDbValue>& binds, KelDbResult* result,
                          const KelDbRowSink* sink) = 0;
  virtual int RunNative(const std::string& sql, KelDbResult* result) = 0;

  void SetLastError(std::string text) { lastError_ = std::move(text); }
  // Runs a native catalogue statement and puts the first column of its rows
  // in `names` (ListTables of each engine).
  int ListFirstColumn(const std::string& sql, std::vector<std::string>* names);
  // Appends the row to `result` as values, and notes the type of each column
  // from its first row that is not NULL.
  static void AppendRow(const KelDbRow& row, KelDbResult* result);
  // Records LastError() as a fault of the engine itself (see
  // KelDbEngineFaultCount): the engine calls it when its code says so.
  void NoteEngineFault();
  // Bounds of the caches kept per connection: statements are rarely more
  // varied than this; past it the oldest are dropped.
  static constexpr size_t kTranslationCacheSize = 4096;
  static constexpr size_t kPreparedCacheSize = 1024;
  // Forgets translations and the open transaction (the engine underneath changed).
  void ResetState() {
    translations_.clear();
    inTransaction_ = false;
  }

 private:
  friend class KelDbSessionConnection;

  // What every statement goes through before it runs: the connection opened
  // when it is not (a failure is an engine fault), a statement with a NUL byte
  // refused, the statement counted and shown to the observer. 0 or the code
  // that ends the execution.
  int StartStatement(std::string_view sql);
  // Execute and ExecuteRows.
  int Run(std::string_view hostSql, const std::vector<KelDbValue>& binds, KelDbResult* result,
          const KelDbRowSink* sink);

  std::string name_;
  std::string url_;
  std::string lastError_;
  bool inTransaction_ = false;
  uint64_t statementCount_ = 0;
  uint64_t catalogueVersion_ = 0;
  std::function<void(std::string_view)> observer_;
  // Found by the statement's text as given: no copy of it per execution.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, HostSqlTranslation, TextHash, std::equal_to<>> translations_;
};

// Makes a connection object for a database address, not yet open: a path
// names a SQLite file, "postgresql://" or "postgres://" a PostgreSQL server.
// With `create` a missing SQLite file is created when opened; without, opening
// it fails.
std::unique_ptr<KelDbConnection> KelDbMakeConnection(const std::string& name, const std::string& url, bool create);

// True when the address names a PostgreSQL server.
bool KelDbIsPostgresUrl(const std::string& url);

// Faults of the database engine itself (connection lost, I/O error, corrupt
// file, out of memory, full disk, lock time-out), as opposed to a statement
// the schema cannot answer (a table an environment lacks). Code that skips a
// failing statement must not take such a fault for an empty answer: every
// connection of the process records its faults here, and an operation that
// sees one (a program runs one operation) fails as a whole.
int KelDbEngineFaultCount();
// The text of the first fault recorded since the last clear ("" when none).
const std::string& KelDbFirstEngineFault();
void KelDbClearEngineFaults();

// Statements run by every connection of the process (the cost of an
// operation in round trips to the engine).
uint64_t KelDbStatementsRun();

// The address with its password masked ("postgresql://pdm:***@host/db",
// "...?password=***"), for every message that shows an address.
std::string KelDbMaskedUrl(const std::string& url);
