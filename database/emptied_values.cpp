/*
 * Routes the request by the model's concrete type: direct ODBC models read their own emptied
 * values, while other models go to the provider-layer function.
 */
#include "database/emptied_values.h"

#include "database/odbc/related_tables_odbc.h"
#include "database/oledb/oledb_recordset.h"

QrEmptiedValues QrDatabaseEmptiedValues(CSqlRelatedTableList* tables, const COdbcFieldList* list) {
    if (!tables || !list) return {};
    auto* odbc = dynamic_cast<COdbcRelatedTableList*>(tables);
    QrEmptiedValues emptied = odbc ? odbc->ReadEmptiedValues(*list) : QrOleDbEmptiedValues(tables, list);
    emptied.ShrinkToFit();
    return emptied;
}
