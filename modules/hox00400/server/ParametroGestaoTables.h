#pragma once
// The tables of the screen's server part: EMPRESA, TIPOFORN, PARAMEMPRESA, CLASSIFBEM and the
// history PARAMEMPRESAHIST, with their migration steps and sample rows.

#include <QList>

#include "appserver/storage/Schema.h"
#include "db/Connection.h"

namespace appserver::rdm {

// Step 1: EMPRESA, TIPOFORN, PARAMEMPRESA. Step 2: CLASSIFBEM (asset classifications, each
// coded with a company's mask). Step 3: PARAMEMPRESAHIST (the history of every change of a
// parameter record). The steps were versions 1 to 3 of the former layout. Step 4: the change
// record of PARAMEMPRESA for the hosts' local copies (db/CacheChanges.h).
QList<storage::SchemaStep> parametroGestaoSchema();

// Sample companies, supplier types, asset classifications and a few parameter records; rows
// that exist are left as they are. Runs inside the caller's transaction. Throws
// hoxdb::DatabaseError.
void fillParametroGestaoDemoData(hoxdb::Connection& connection);

}  // namespace appserver::rdm
