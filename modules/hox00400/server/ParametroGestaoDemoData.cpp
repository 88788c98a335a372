/*
 * Fills the screen's tables with sample rows, running one INSERT for each row on the caller's
 * connection. Companies and supplier types come first in the list, because classifications and
 * parameter records refer to them by foreign key and would be refused before them. A row whose key
 * is already stored is skipped, so the fill can run again.
 */
#include <QVariantList>

#include "hox00400/server/ParametroGestaoTables.h"

namespace appserver::rdm {

namespace {

struct DemoTable {
  QString insert;  // INSERT ... ON CONFLICT DO NOTHING, the same text on both engines
  QList<QVariantList> rows;
};

// Company 01 has three classifications coded with its record's own mask, a.9999.999, so that mask
// counts as in use. Company 03's one classification has a.99 while its record has a.999, so its
// count is 0.
QList<DemoTable> demoTables() {
  // An invalid QVariant is bound as NULL: company 02 has no supplier type, which the foreign key
  // accepts.
  const QVariant null;
  return {
      {QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, ?)"
                      " ON CONFLICT DO NOTHING"),
       {{"01", "Matriz Industrial Ltda."},
        {"02", "Filial Comércio e Serviços S.A."},
        {"03", "Distribuidora Sul Ltda."},
        {"04", "Transportes Serra Azul Ltda."},
        {"05", "Agropecuária Vale Verde S.A."}}},
      {QStringLiteral("INSERT INTO TIPOFORN (CDTIPOFORN, NMTIPOFORN) VALUES (?, ?)"
                      " ON CONFLICT DO NOTHING"),
       {{"001", "Seguradoras"},
        {"002", "Transportadoras"},
        {"003", "Manutenção de equipamentos"},
        {"004", "Locação de veículos"}}},
      {QStringLiteral("INSERT INTO CLASSIFBEM (CDEMPRESA, CDCLASSIFBEM, NMCLASSIFBEM, CDPICTBEM)"
                      " VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
       {{"01", "a.0001.001", "Máquinas e equipamentos", "a.9999.999"},
        {"01", "a.0002.001", "Móveis e utensílios", "a.9999.999"},
        {"01", "b.0001.001", "Veículos", "a.9999.999"},
        {"03", "a.01", "Computadores", "a.99"}}},
      {QStringLiteral("INSERT INTO PARAMEMPRESA (CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM,"
                      " IDTPCALCDEPREC, NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"),
       {{"01", "001", "a.9999.999", 326.61, "1", "", "S", "N", "S"},
        {"02", null, "a.99.999", 1000.0, "3", "15", "N", "S", "N"},
        {"03", "002", "a.999", 500.0, "4", "", "N", "N", "N"}}},
  };
}

}  // namespace

void fillParametroGestaoDemoData(hoxdb::Connection& connection) {
  for (const DemoTable& table : demoTables())
    for (const QVariantList& row : table.rows) connection.exec(table.insert, row);
}

}  // namespace appserver::rdm
