#include "db/CacheChanges.h"

namespace hoxdb {

QStringList cacheChangeRecordSchema(Engine engine) {
  QStringList statements = {
      QStringLiteral("CREATE TABLE IF NOT EXISTS CACHETABELA ("
                     " NMTABELA VARCHAR(64) NOT NULL PRIMARY KEY,"
                     " NMCOLUNA VARCHAR(64) NOT NULL)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS CACHEALTERACAO ("
                     " NMTABELA VARCHAR(64) NOT NULL,"
                     " DSCHAVE VARCHAR(64) NOT NULL,"
                     " NRVERSAO BIGINT NOT NULL,"
                     " PRIMARY KEY (NMTABELA, DSCHAVE))"),
      QStringLiteral(
          "CREATE INDEX IF NOT EXISTS CACHEALTERACAO_VERSAO ON CACHEALTERACAO (NRVERSAO)"),
  };
  if (engine == Engine::Postgres)
    // The key column's name comes as the trigger's argument; the row's columns are read by
    // their (folded) names.
    statements << QStringLiteral(
        "CREATE OR REPLACE FUNCTION CACHEALTERACAO_REGISTRA() RETURNS trigger LANGUAGE plpgsql AS "
        "$$\n"
        "DECLARE\n"
        "  versao BIGINT := pg_current_xact_id()::text::bigint;\n"
        "  coluna TEXT := lower(TG_ARGV[0]);\n"
        "BEGIN\n"
        "  IF TG_OP <> 'INSERT' THEN\n"
        "    INSERT INTO CACHEALTERACAO (NMTABELA, DSCHAVE, NRVERSAO)\n"
        "    VALUES (upper(TG_TABLE_NAME), to_jsonb(OLD) ->> coluna, versao)\n"
        "    ON CONFLICT (NMTABELA, DSCHAVE) DO UPDATE SET NRVERSAO = EXCLUDED.NRVERSAO;\n"
        "  END IF;\n"
        "  IF TG_OP <> 'DELETE' THEN\n"
        "    INSERT INTO CACHEALTERACAO (NMTABELA, DSCHAVE, NRVERSAO)\n"
        "    VALUES (upper(TG_TABLE_NAME), to_jsonb(NEW) ->> coluna, versao)\n"
        "    ON CONFLICT (NMTABELA, DSCHAVE) DO UPDATE SET NRVERSAO = EXCLUDED.NRVERSAO;\n"
        "  END IF;\n"
        "  RETURN NULL;\n"
        "END $$");
  return statements;
}

QStringList trackCacheTable(Engine engine, const QString& table, const QString& keyColumn) {
  QStringList statements = {
      QStringLiteral("INSERT INTO CACHETABELA (NMTABELA, NMCOLUNA) VALUES ('%1', '%2')"
                     " ON CONFLICT (NMTABELA) DO UPDATE SET NMCOLUNA = excluded.NMCOLUNA")
          .arg(table, keyColumn)};
  if (engine == Engine::Postgres)
    return statements
           << QStringLiteral(
                  "CREATE OR REPLACE TRIGGER %1_CACHE AFTER INSERT OR UPDATE OR DELETE ON %1"
                  " FOR EACH ROW EXECUTE FUNCTION CACHEALTERACAO_REGISTRA('%2')")
                  .arg(table, keyColumn);
  // One trigger per kind of change; an update records the old key and the new one.
  const QString record = QStringLiteral(
                             "INSERT OR REPLACE INTO CACHEALTERACAO (NMTABELA, DSCHAVE, NRVERSAO)"
                             " VALUES ('%1', %2.%3,"
                             " (SELECT COALESCE(MAX(NRVERSAO), 0) + 1 FROM CACHEALTERACAO));")
                             .arg(table, QStringLiteral("%1"), keyColumn);
  const auto trigger = [&](const char* kind, const QString& body) {
    return QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1_CACHE_%2 AFTER %2 ON %1 FOR EACH ROW BEGIN %3 END")
        .arg(table, QLatin1String(kind), body);
  };
  return statements << trigger("INSERT", record.arg(QStringLiteral("NEW")))
                    << trigger("UPDATE", record.arg(QStringLiteral("OLD")) + QLatin1Char(' ') +
                                             record.arg(QStringLiteral("NEW")))
                    << trigger("DELETE", record.arg(QStringLiteral("OLD")));
}

QString cacheTrackedQuery(Engine engine) {
  if (engine == Engine::Postgres)
    return QStringLiteral(
        "WITH t (name) AS (SELECT lower(CAST(? AS TEXT)))"
        " SELECT CASE WHEN (SELECT COUNT(*) FROM pg_class WHERE oid IN"
        " (to_regclass('cachetabela'), to_regclass('cachealteracao'))"
        " AND has_table_privilege(oid, 'SELECT')) = 2"
        " AND EXISTS (SELECT 1 FROM pg_trigger, t"
        " WHERE tgrelid = to_regclass(t.name) AND tgname = t.name || '_cache')"
        " THEN 1 ELSE 0 END");
  return QStringLiteral(
      "WITH t (name) AS (SELECT upper(?))"
      " SELECT CASE WHEN (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
      " AND name IN ('CACHETABELA', 'CACHEALTERACAO')) = 2"
      " AND (SELECT COUNT(*) FROM sqlite_master AS m, t WHERE m.type = 'trigger'"
      " AND upper(m.tbl_name) = t.name AND m.name IN (t.name || '_CACHE_INSERT',"
      " t.name || '_CACHE_UPDATE', t.name || '_CACHE_DELETE')) = 3"
      " THEN 1 ELSE 0 END");
}

QString cacheKeyColumnQuery() {
  return QStringLiteral("SELECT NMCOLUNA FROM CACHETABELA WHERE NMTABELA = ?");
}

QString cacheChangeMarkQuery(Engine engine) {
  if (engine == Engine::Postgres)
    return QStringLiteral("SELECT pg_snapshot_xmin(pg_current_snapshot())::text::bigint");
  return QStringLiteral("SELECT COALESCE(MAX(NRVERSAO), 0) + 1 FROM CACHEALTERACAO");
}

QString cacheChangedKeysQuery() {
  return QStringLiteral("SELECT DSCHAVE FROM CACHEALTERACAO WHERE NMTABELA = ? AND NRVERSAO >= ?");
}

}  // namespace hoxdb
