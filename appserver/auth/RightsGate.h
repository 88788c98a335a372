#pragma once
// The check of the users' rights on the companies, made from the server objects' method
// tables where a login is required: before a handler runs, the companies its call concerns
// (Method::companies) are checked against the caller's grants as stored now, through the
// worker thread's connection; a read needs "consultar" and a write "alterar" on each. A call
// without the right is answered with the refusal and logged, and its handler does not run. A
// method that concerns no company is open to every user who may call at all.

#include "appserver/parts/MethodTable.h"

namespace appserver::auth {

MethodGate rightsGate();

}  // namespace appserver::auth
