// Hostile input to the database layer and the administrator's commands: bytes
// an engine would cut a statement at, comments where a statement or a
// transaction word is expected, passwords in addresses, a database that
// fills up or is damaged. Each case ends with a clear error, a non-zero exit
// and the database as it was.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "host/db/host_sql.h"
#include "host/db/kel_db_connection.h"
#include "host/generator/kel_dm_generator.h"
#include "support/test_database.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class HardeningDbTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    db().Init({"E1:objects,links"});
    db().Exec(
        "INSERT INTO $VS_E1.$EXT ($COID, $COMPID, $TYPE, KELMML_STATUS) VALUES "
        "(X'00000000000000A1', X'00000000000000E1', 'KELMMSOL', 'a'), "
        "(X'00000000000000A2', X'00000000000000E2', 'KELMMDRW', 'b');");
  }
  MmlRun Exec(const std::string& script) { return RunMml({"--db", db().Url(), "db", "exec"}, script); }
  Rows LinkRows() { return db().Rows("SELECT $TYPE, KELMML_STATUS FROM $VS_E1.$EXT ORDER BY $TYPE"); }
};

TEST_P(HardeningDbTest, AScriptThatWouldBeCutShortOrCommitHalfwayRunsNothing) {
  const Rows before = LinkRows();
  const std::string nul(1, '\0');
  struct Case {
    std::string script;
    std::string says;
  } cases[] = {
      {"DELETE FROM $VS_E1.$EXT" + nul + " WHERE $TYPE = 'KELMMXXX';\n", "line 1 holds a NUL byte"},
      {"SELECT 1;\nUPDATE $VS_E1.$EXT SET KELMML_STATUS = 'Z'" + nul + " WHERE KELMML_STATUS = 'a';\n",
       "line 2 holds a NUL byte"},
      {nul + "DELETE FROM $VS_E1.$EXT;\n", "NUL"},
      {"DELETE FROM $VS_E1.$EXT;\n/* x */ COMMIT;\nSELECT * FROM nowhere;\n", "statement 2 is COMMIT"},
      {"DELETE FROM $VS_E1.$EXT;\n/* a */ -- b\n /* c */ BEGIN;\n", "statement 2 is BEGIN"},
  };
  for (const Case& c : cases) {
    MmlRun run = Exec(c.script);
    EXPECT_NE(0, run.exitCode) << c.says;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(before, LinkRows()) << c.says;
  }
}

TEST_P(HardeningDbTest, StatementsOfCommentsAloneAreSkippedAndCommentsHideNoWord) {
  // A statement of comments only used to reach the engine as an empty one.
  MmlRun run = Exec(
      "/* note */;\n-- only this\n;\nSELECT KELMML_STATUS /* ; ' */ FROM $VS_E1.$EXT WHERE KELMML_STATUS = 'a';\n");
  EXPECT_EQ(0, run.exitCode) << run.err;
  EXPECT_EQ("a\n", run.out);

  // In-process, the connection refuses an empty or a cut statement itself.
  KelDbConnection* conn = db().Main();
  for (const std::string& sql : {std::string("/* nothing */"), std::string("SELECT 1") + '\0' + "; DROP TABLE x"}) {
    EXPECT_NE(0, conn->Execute(sql, {}, nullptr)) << sql;
    EXPECT_FALSE(conn->LastError().empty());
  }
  // An unclosed comment is an error, not the end of the script.
  run = Exec("DELETE FROM $VS_E1.$EXT; /* open\n");
  EXPECT_NE(0, run.exitCode);
  EXPECT_EQ(2u, LinkRows().size());
}

TEST_P(HardeningDbTest, AFailingStatementIsEchoedShortened) {
  std::string huge = "SELECT '";
  huge.append(1 << 20, 'x');
  huge += "' FROM nowhere;";
  MmlRun run = Exec(huge);
  EXPECT_NE(0, run.exitCode);
  EXPECT_LT(run.err.size(), 1000u);
  EXPECT_NE(std::string::npos, run.err.find("more bytes")) << run.err;
}

MML_INSTANTIATE_ENGINES(HardeningDbTest);

TEST(HardeningHostSql, SplittingDropsBlockCommentsOutsideLiterals) {
  EXPECT_EQ((std::vector<std::string>{"SELECT '/* kept */'", "UPDATE t  SET a = 1"}),
            SplitHostScript("SELECT '/* kept */'; /* gone; */ ; UPDATE t /* x */SET a = 1;"));
  EXPECT_EQ("SELECT   \"$c\"", TranslateHostSql("SELECT /* $X 'it''s */ $c", KelDbEngine::kSqlite).sql);
  EXPECT_FALSE(TranslateHostSql("SELECT 1 /* open", KelDbEngine::kPostgres).ok);
}

TEST(HardeningAddress, PasswordsAreNeverShown) {
  struct Case {
    const char* url;
    const char* masked;
  } cases[] = {
      {"postgresql://pdm:s3cret@127.0.0.1:1/pdm", "postgresql://pdm:***@127.0.0.1:1/pdm"},
      {"postgres://pdm:s3cr@t@h/db?sslmode=off", "postgres://pdm:***@h/db?sslmode=off"},
      {"postgresql://pdm@127.0.0.1:1/pdm?sslmode=off&password=s3cret",
       "postgresql://pdm@127.0.0.1:1/pdm?sslmode=off&password=***"},
      {"postgresql:///pdm?password=s3cret&user=pdm", "postgresql:///pdm?password=***&user=pdm"},
      {"/data/pdm:s3cret@x.db", "/data/pdm:s3cret@x.db"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.masked, KelDbMaskedUrl(c.url));

  for (const char* url :
       {"postgresql://pdm:s3cret@127.0.0.1:1/pdm", "postgresql://pdm@127.0.0.1:1/pdm?password=s3cret"}) {
    MmlRun run = RunMml({"--db", url, "db", "exec"}, "SELECT 1;");
    EXPECT_NE(0, run.exitCode);
    EXPECT_EQ(std::string::npos, run.err.find("s3cret")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("***")) << run.err;
  }
}

TEST(HardeningCli, AnUnknownCommandIsNamed) {
  MmlRun run = RunMml({"--db", "x.db", "bogus", "--flag"});
  EXPECT_EQ(2, run.exitCode);
  EXPECT_NE(std::string::npos, run.err.find("unknown command \"bogus\"")) << run.err;
}

// A database that fills up in the middle of a generation keeps no table of
// it, and the message gives the engine's cause.
TEST(HardeningGenerate, AFullDatabaseKeepsNothingAndSaysWhy) {
  TestDatabase db(TestEngine::kSqlite);
  KelDbConnection* conn = db.Main();
  ASSERT_EQ(0, conn->ExecuteNative("PRAGMA max_page_count = 40")) << conn->LastError();
  KelDMGeneratorOptions options;
  options.objects = 5000;
  options.seed = 1;
  KelDMGeneratorReport report;
  std::string error;
  EXPECT_NE(0, KelDMGenerator::Generate(conn, options, &report, &error));
  EXPECT_NE(std::string::npos, error.find("full")) << error;
  std::vector<std::string> tables;
  ASSERT_EQ(0, conn->ListTables(&tables));
  EXPECT_TRUE(tables.empty()) << tables.size() << " tables left";
  KelDbClearEngineFaults();
}

// A SQLite file whose link table has a damaged page: every command that
// reads the links fails instead of answering with the rows it could read.
TEST(HardeningDamagedFile, ReadersOfADamagedLinkTableFail) {
  TempDir dir;
  const std::string file = dir.File("demo.db");
  ASSERT_EQ(0, RunMml({"--db", file, "db", "demo"}).exitCode);
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db));
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name = 'DESIGN.$EXT'", -1,
      &stmt, nullptr);
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
  const long page = sqlite3_column_int64(stmt, 0), size = sqlite3_column_int64(stmt, 1);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  const std::string garbage(static_cast<size_t>(size), '\xA5');
  int fd = open(file.c_str(), O_WRONLY);
  ASSERT_EQ(size, pwrite(fd, garbage.data(), garbage.size(), (page - 1) * size));
  close(fd);

  const std::vector<std::string> object = {"DESIGN", "TOVRA_MODEL", "D10000000000A005", "D10000000000C005"};
  for (std::vector<std::string> args : {std::vector<std::string>{"query", "impacted-by"}, {"children"}, {"graph"}}) {
    args.insert(args.begin(), {"--db", file});
    args.insert(args.end(), object.begin(), object.end());
    MmlRun run = RunMml(args);
    EXPECT_EQ(1, run.exitCode) << args[2] << ": " << run.out;
    EXPECT_NE(std::string::npos, run.err.find("malformed")) << args[2] << ": " << run.err;
  }
}

}  // namespace
