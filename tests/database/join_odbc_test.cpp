// Joined tables of ODBC sources read through the reader: relations found from the catalog, every column
// of the field list reading its own values (joined primary fields are in neither the SELECT nor the field
// list), and the record count of the same join run in the database.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/message_sink.h"
#include "common/services.h"
#include "database/odbc/odbc_database.h"
#include "database/odbc/odbc_reader.h"
#include "database/odbc/related_tables_odbc.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "model/field.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/shared_services.h"

namespace {

// Orders with Customers and Employees; every value tells its row and column apart.
const std::vector<std::string> kSchema = {
    "CREATE TABLE Orders(OrderID INTEGER PRIMARY KEY, CustID INTEGER, EmpID INTEGER, Item VARCHAR(20))",
    "CREATE TABLE Customers(CustID INTEGER PRIMARY KEY, Name VARCHAR(40))",
    "CREATE TABLE Employees(EmpID INTEGER PRIMARY KEY, Last VARCHAR(20))",
    "INSERT INTO Customers VALUES(1, 'Ann')",
    "INSERT INTO Customers VALUES(2, 'Bob')",
    "INSERT INTO Customers VALUES(3, 'Cid')",
    "INSERT INTO Employees VALUES(7, 'Eve')",
    "INSERT INTO Employees VALUES(8, 'Fay')",
    "INSERT INTO Orders VALUES(10, 1, 7, 'pen')",
    "INSERT INTO Orders VALUES(11, 1, 8, 'ink')",
    "INSERT INTO Orders VALUES(12, 2, 8, 'cup')",
    "INSERT INTO Orders VALUES(13, 9, 7, 'orphan')",
    "INSERT INTO Orders VALUES(14, 3, 7, 'mug')",
};

// The rows of a statement run straight on the connection, every value as text.
std::vector<std::vector<std::string>> DirectRows(COrvOdbcDatabase& db, const std::string& sql) {
    SQLHSTMT st = nullptr;
    std::vector<std::vector<std::string>> rows;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(db.GetHandle()), &st)))
        return rows;
    std::string text = sql;
    if (SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS))) {
        SQLSMALLINT columns = 0;
        SQLNumResultCols(st, &columns);
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
                char buffer[256] = {};
                SQLLEN indicator = 0;
                SQLGetData(st, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
                row.emplace_back(indicator == SQL_NULL_DATA ? "" : buffer);
            }
            rows.push_back(row);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

class OdbcJoins : public ::testing::Test {
protected:
    void SetUp() override {
        m_scoped = std::make_unique<ScopedMessageSink>(m_sink);
        m_previous = QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, &QrCreateOdbcReader);
    }
    void TearDown() override { QrRegisterReaderCreator(qrtest::Services(), QrReaderKind::Odbc, m_previous); }

    // Joins the tables by detection, reads them and checks the rows against the join run directly.
    void ReadJoined(const std::string& dsn, const std::string& connect,
                    const std::vector<std::string>& tables, const std::string& direct, size_t expectedRows) {
        auto list = std::make_unique<COdbcRelatedTableList>();
        ASSERT_TRUE(list->Open(dsn, tables, connect));
        ASSERT_TRUE(list->AutoDetectRelations());
        EXPECT_FALSE(list->HasUnjoinedTable());
        CQr2InputResult context(qrtest::Services());
        context.SetRelatedTables(std::move(list));
        context.Thresholds().minCases = 1;
        ASSERT_TRUE(context.OpenDataSource(dsn, QrSourceOdbc));
        ASSERT_EQ(context.GetRecordCount(), expectedRows);
        ASSERT_TRUE(context.ReadSourceWithProgress());
        const qrodbc::Reading read = qrodbc::ReadAll(context);

        // The same rows straight from the database, each value in the form the reading gives it.
        COrvOdbcDatabase db;
        db.OpenOrThrow(dsn, connect, true, false);
        std::vector<std::vector<std::string>> expected = DirectRows(db, direct);
        ASSERT_EQ(expected.size(), expectedRows) << direct;
        for (auto& row : expected) {
            ASSERT_EQ(row.size(), read.fields.size());
            for (size_t i = 0; i < row.size(); ++i)
                if (read.fields[i].back() != '1') row[i] = std::to_string(std::stod(row[i]));
        }
        std::vector<std::vector<std::string>> got = read.rows;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << ::testing::PrintToString(read.fields);
    }

    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
    QrReaderCreator m_previous = nullptr;
};

TEST_F(OdbcJoins, TwoAndThreeSqliteTablesReadAsTheirJoin) {
    qrodbc::MakeSqlite(qrodbc::LiteFile(), kSchema);
    ReadJoined(
        "lite", "ODBC;", {"Orders", "Customers"},
        "SELECT Orders.OrderID, Orders.EmpID, Orders.Item, Customers.CustID, Customers.Name FROM Orders, "
        "Customers WHERE Orders.CustID = Customers.CustID",
        4);
    ReadJoined("lite", "ODBC;", {"Orders", "Customers", "Employees"},
               "SELECT Orders.OrderID, Orders.Item, Customers.CustID, Customers.Name, Employees.EmpID, "
               "Employees.Last FROM Orders, Customers, Employees WHERE Orders.CustID = Customers.CustID AND "
               "Orders.EmpID = Employees.EmpID",
               4);
}

TEST_F(OdbcJoins, TwoAndThreePostgresTablesReadAsTheirJoin) {
    QR_PG_OR_SKIP();
    // A schema of its own, so the tables of the public schema stay as the other tests expect them.
    std::vector<std::string> statements = {"CREATE SCHEMA IF NOT EXISTS joins", "SET search_path TO joins",
                                           "DROP TABLE IF EXISTS orders, customers, employees"};
    statements.insert(statements.end(), kSchema.begin(), kSchema.end());
    qrodbc::PgExecute(statements);
    const std::string connect = qrodbc::PgConnect();
    ReadJoined("", connect, {"orders :: [joins]", "customers :: [joins]"},
               "SELECT o.orderid, o.empid, o.item, c.custid, c.name FROM joins.orders o, joins.customers c "
               "WHERE o.custid = "
               "c.custid",
               4);
    ReadJoined(
        "", connect, {"orders :: [joins]", "customers :: [joins]", "employees :: [joins]"},
        "SELECT o.orderid, o.item, c.custid, c.name, e.empid, e.last FROM joins.orders o, joins.customers c, "
        "joins.employees e WHERE o.custid = c.custid AND o.empid = e.empid",
        4);
}

}  // namespace
