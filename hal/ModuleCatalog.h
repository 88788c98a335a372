#pragma once
// What a screen module says of itself: its catalog entry, carried in the module's own file as
// Qt plugin metadata with this IID, so that the host reads it without loading the module. A
// module names its catalog, a JSON file, with hox_add_module(... CATALOG file.json), which
// builds it into the library. The file holds the module's code, its caption and the windows
// it offers, each with its menu entry and the library's plain C entry (void()) that opens it:
//
//   {"code": "HOX99999", "caption": "...",
//    "windows": [{"name": "HOX99999", "entry": "IniProc", "menu": "...", "caption": "..."}],
//    "cacheTables": ["TABLE", ...]}
//
// `cacheTables` (optional) names the tables of the host's local cache that the module reads and
// asks the host to read again (Halvorn.AtualizaLocalCache); the host keeps a copy of each.
//
// `name` names the menu entry's object and is what the host's --open takes. The host lists the
// windows in the order given; loading, Initialize, Finalize and the unload stay as for every
// module.

#define HOX_MODULE_CATALOG_IID "hox.ScreenModuleCatalog/1"
