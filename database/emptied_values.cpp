#include "database/emptied_values.h"

#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/oledb_recordset.h"

QrEmptiedValues QrDatabaseEmptiedValues(CSqlRelatedTableList* tables, const COdbcFieldList* list) {
    if (!tables || !list) return {};
    if (auto* odbc = dynamic_cast<COdbcRelatedTableList*>(tables)) return odbc->ReadEmptiedValues(*list);
    return QrOleDbEmptiedValues(tables, list);
}
