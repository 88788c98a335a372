#include "hox00400/server/ParametroGestaoTables.h"

#include "db/CacheChanges.h"

namespace appserver::rdm {

namespace {
// The hosts keep a copy of PARAMEMPRESA; its change record lets a refresh read only the rows
// changed since the last one.
QStringList paramEmpresaChangeRecord(hoxdb::Engine engine) {
  return hoxdb::cacheChangeRecordSchema(engine) +
         hoxdb::trackCacheTable(engine, QStringLiteral("PARAMEMPRESA"),
                                QStringLiteral("CDEMPRESA"));
}
}  // namespace

// The same DDL text serves both engines, but for the change record's triggers. Flags and codes are
// VARCHAR, not CHAR: PostgreSQL pads CHAR(n) with blanks, which would change the values that
// clients compare and send back.
QList<storage::SchemaStep> parametroGestaoSchema() {
  return {
      {{
           QStringLiteral("CREATE TABLE EMPRESA ("
                          " CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY,"
                          " NMEMPRESA VARCHAR(40) NOT NULL)"),
           QStringLiteral("CREATE TABLE TIPOFORN ("
                          " CDTIPOFORN VARCHAR(3) NOT NULL PRIMARY KEY,"
                          " NMTIPOFORN VARCHAR(40) NOT NULL)"),
           QStringLiteral("CREATE TABLE PARAMEMPRESA ("
                          " CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY"
                          "   REFERENCES EMPRESA (CDEMPRESA) ON DELETE RESTRICT,"
                          " CDTIPOFORN VARCHAR(3)"
                          "   REFERENCES TIPOFORN (CDTIPOFORN) ON DELETE RESTRICT,"
                          " CDPICTBEM VARCHAR(20),"
                          " VRMINDEPBEM DOUBLE PRECISION,"
                          " IDTPCALCDEPREC VARCHAR(1),"
                          " NRDIAAQUIBEM VARCHAR(2),"
                          " IDAGRUPCONTATIV VARCHAR(1),"
                          " IDUSAPTRBAIX VARCHAR(1),"
                          " IDAGRUPAITEM VARCHAR(1))"),
       },
       1},
      {{
           QStringLiteral("CREATE TABLE CLASSIFBEM ("
                          " CDEMPRESA VARCHAR(2) NOT NULL"
                          "   REFERENCES EMPRESA (CDEMPRESA) ON DELETE RESTRICT,"
                          " CDCLASSIFBEM VARCHAR(20) NOT NULL,"
                          " NMCLASSIFBEM VARCHAR(40) NOT NULL,"
                          " CDPICTBEM VARCHAR(20) NOT NULL,"
                          " PRIMARY KEY (CDEMPRESA, CDCLASSIFBEM))"),
           QStringLiteral("CREATE INDEX CLASSIFBEM_MASK ON CLASSIFBEM (CDEMPRESA, CDPICTBEM)"),
       },
       2},
      {{
           // One row per changed column of a saved parameter record; no foreign key, so that
           // the history outlives what it tells of. DTALTERACAO is ISO 8601 UTC text with
           // microseconds, which sorts as the moment does.
           QStringLiteral("CREATE TABLE PARAMEMPRESAHIST ("
                          " CDEMPRESA VARCHAR(2) NOT NULL,"
                          " DTALTERACAO VARCHAR(27) NOT NULL,"
                          " NRSEQUENCIA INTEGER NOT NULL,"
                          " NMUSUARIO VARCHAR(64) NOT NULL,"
                          " IDVERIFICADO VARCHAR(1) NOT NULL,"
                          " DSENDERECO VARCHAR(64) NOT NULL,"
                          " NMCAMPO VARCHAR(20) NOT NULL,"
                          " DSVALORANTERIOR VARCHAR(40) NOT NULL,"
                          " DSVALORNOVO VARCHAR(40) NOT NULL)"),
           QStringLiteral("CREATE INDEX PARAMEMPRESAHIST_RECENTES ON PARAMEMPRESAHIST"
                          " (CDEMPRESA, DTALTERACAO DESC, NRSEQUENCIA DESC)"),
       },
       3},
      {paramEmpresaChangeRecord(hoxdb::Engine::Sqlite), 0,
       paramEmpresaChangeRecord(hoxdb::Engine::Postgres)},
  };
}

}  // namespace appserver::rdm
